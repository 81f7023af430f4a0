// A program run with arguments: its usage errors, stops, help and version.
//
// Run with arguments, a program is a tool for scripts: nothing waits for a key, a
// usage error prints "NAME: message", the usage and a hint on standard error and
// ends with status 2 before anything is read or written, and a stop prints
// "NAME: message" on standard error (after whatever the console showed before it)
// and ends with status 1. --help (-h) and --version print on standard output and
// end with status 0. Nothing in a library ends the process: usage errors and stops
// are thrown (UsageError, RunStop) and RunOptionMode turns them into the status.
// SIGINT and SIGTERM remove the temporary files under way, print "NAME: interrupted"
// on standard error and end the process by the signal (interruption.h).
//
// A program's entry, with its parser (arguments.h) inside the body:
//
//   constexpr ProgramText kProgram{"make_storm", "Usage: make_storm [options] ...\n",
//                                  "...the rest of --help...\n"};
//   int RunStormProgram(int argc, const char* const* argv) {
//     return RunOptionMode(kProgram, [&] {
//       const StormOptions options = ParseStormArguments(MakeCommandLine(argc, argv));
//       if (options.request != Request::Run) return ShowRequest(kProgram, options.request);
//       MakeStorm(options);
//       return 0;
//     });
//   }
//
// The --help text is also the source of the program's manual page (help2man): the
// usage lines become its synopsis, the text up to "Options:" its description; the
// paragraphs "Options:", "Files:" and "Examples:" (example commands indented and
// starting with "$ ") become those sections, and an indented line under a heading
// such as "Exit status:" a sub-section. Option lines are indented by two blanks,
// their text starts in one column after two blanks or more.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "arguments.h"

namespace runoff {

struct ProgramText {
  const char* name;   // "discharge_extract"
  const char* usage;  // "Usage: ..." lines, ending with a line break
  const char* help;   // what follows the usage in --help, ending with a line break
};

inline constexpr int kUsageStatus = 2;

// What a command line asks for besides a run.
enum class Request { Run, Help, Version };

// Help (--help, -h) or version (--version) when the option is one of them.
bool IsHelpOrVersion(const std::string& option, Request& request);

// The arguments every program with a run folder takes alike: one RUN_FOLDER operand
// (operands counts them; a second is a usage error), --help and --version. True
// when argument was one of them.
bool TakeCommonArgument(const Argument& argument, std::string& runFolder, int& operands,
                        Request& request);

// Prints the help (usage and help text) or the version line on standard output;
// gives status 0.
int ShowRequest(const ProgramText& program, Request request);

// "NAME: text", the form of every line a program with arguments writes on standard
// error; a line break is added when the text has none.
std::string ProgramMessage(std::string_view program, std::string_view text);

// The text of a stop as it goes to standard error: the program's name before it,
// and only its message where the plain run would add the key prompt.
std::string StopMessage(const ProgramText& program, const std::string& stopText);

// Runs body, which reads the command line (throwing UsageError) and then runs the
// program (throwing RunStop); gives its status, 2 after a usage error, 1 after a stop.
int RunOptionMode(const ProgramText& program, const std::function<int()>& body);

}  // namespace runoff
