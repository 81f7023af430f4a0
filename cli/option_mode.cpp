/*
 * Runs a program body and turns what it throws into a message on standard error and an exit
 * status. The body parses its arguments, with TakeCommonArgument for the shared ones, and answers
 * help or version through ShowRequest; a UsageError or RunStop that leaves it is caught in
 * RunOptionMode.
 */
#include "option_mode.h"

#include <iostream>

#include "arguments.h"
#include "help_text.h"
#include "interruption.h"
#include "program_version.h"
#include "stop.h"

namespace runoff {

bool IsHelpOrVersion(const std::string& option, Request& request) {
  if (option == "--help" || option == "-h") {
    request = Request::Help;
    return true;
  }
  if (option == "--version") {
    request = Request::Version;
    return true;
  }
  return false;
}

// False means the argument is an option left to the caller. runFolder is written only for an
// operand, so the caller's default stays when none is given.
bool TakeCommonArgument(const Argument& argument, std::string& runFolder, int& operands,
                        Request& request) {
  if (!IsOption(argument)) {
    if (++operands > 1) FailUsage("one RUN_FOLDER at most, not also \"" + argument.value + "\"");
    runFolder = argument.value;
    return true;
  }
  return IsHelpOrVersion(argument.name, request);
}

int ShowRequest(const ProgramText& program, Request request) {
  if (request == Request::Help) {
    std::cout << program.usage << WrapHelpText(program.help) << std::flush;
  } else if (request == Request::Version) {
    std::cout << ProgramVersionLine(program.name) << std::endl;
  }
  return 0;
}

std::string ProgramMessage(std::string_view program, std::string_view text) {
  std::string message = std::string(program) + ": " + std::string(text);
  if (text.empty() || text.back() != '\n') message += '\n';
  return message;
}

std::string StopMessage(const ProgramText& program, const std::string& stopText) {
  // The plain run's key prompt follows its message after an empty line.
  const std::size_t prompt = stopText.find("\n\nProgram ends. Hit any key!");
  // Keeping prompt + 1 characters retains the first of the two line breaks, so ProgramMessage adds
  // none and the message ends with exactly one.
  return ProgramMessage(program.name,
                        prompt == std::string::npos ? stopText : stopText.substr(0, prompt + 1));
}

// Interrupt handling is set up before the body starts. Exceptions of other types pass through to
// the caller.
int RunOptionMode(const ProgramText& program, const std::function<int()>& body) {
  HandleInterrupts(program.name);
  try {
    return body();
  } catch (const UsageError& error) {
    // Standard output is flushed first so that the error stands after the lines the program has
    // already printed.
    std::cout << std::flush;
    std::cerr << program.name << ": " << error.message << "\n"
              << program.usage << "Try '" << program.name << " --help' for more.\n"
              << std::flush;
    return kUsageStatus;
  } catch (const RunStop& stop) {
    std::cout << std::flush;
    std::cerr << StopMessage(program, stop.text) << std::flush;
    return 1;
  }
}

}  // namespace runoff
