// Early stops of the programs, as values. A failing operation throws a RunStop
// that carries the exact console text of its failure; the program's entry catches
// it, prints it on its console stream and ends with status 1. Nothing in the
// libraries ends the process, so a stop that arises on a worker thread crosses the
// task group to the caller, and tests call the libraries in their own process.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

namespace runoff {

struct RunStop {
  std::string text;         // printed as it is: the message with its line end(s)
  bool waitForKey = false;  // read one character from standard input after printing
};

// The message and a line break.
[[noreturn]] void Stop(std::string_view message);
// For the few messages that carry their own line end: the text as it is.
[[noreturn]] void StopWithText(std::string_view text);
// The message, an empty line and "Program ends. Hit any key!", then one character is
// read from standard input before the program ends. That character is often the line
// end that the last dialogue answer left in the input, so the wait then returns at once.
[[noreturn]] void StopAfterKey(std::string_view message);

// Prints the stop on console (flushed), waits for the key if it asks for it, and
// gives the exit status of a stop: 1.
int ReportStop(const RunStop& stop, std::ostream& console);

// Runs a program's body, giving its status, or 1 after reporting a stop.
template <typename Body>
int RunUntilStop(std::ostream& console, Body&& body) {
  try {
    return body();
  } catch (const RunStop& stop) {
    return ReportStop(stop, console);
  }
}

}  // namespace runoff
