// Runs of the programs with arguments: standard output and standard error apart,
// standard error optionally on a terminal of its own (a pseudo-terminal), and
// standard input held open, so that a program that waits for a key is seen.
#pragma once

#include <string>
#include <vector>

namespace runoff {

struct ArgumentRun {
  int status = -1;        // exit status, -1 when the program did not exit normally
  std::string output;     // standard output
  std::string errors;     // standard error (with a terminal: as the terminal got it)
  bool waitedForInput = false;  // it sat in a read of its standard input (which was then closed)
};

// Whether this system can give a program a pseudo-terminal (tests of terminal
// output skip themselves without one).
bool TerminalAvailable();

// Runs command[0] (a full path) with the other words as its arguments in folder.
ArgumentRun RunWithArguments(const std::vector<std::string>& command, const std::string& folder,
                             bool errorsOnTerminal = false);

}  // namespace runoff
