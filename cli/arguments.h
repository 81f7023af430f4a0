// Reading a command line word by word: the one option parser of every program.
// Options may stand before, between or after the operands, as "--name value" or
// "--name=value" (the value may itself hold '='); "--" ends the options, so that an
// operand may begin with a dash; a lone "-" is an operand. A word that cannot be
// used is a usage error: FailUsage throws UsageError and the program's option mode
// reports it (option_mode.h) before anything is read or written.
//
// A parser is a loop over NextArgument (see option_mode.h for a whole program):
//
//   CommandLine line = MakeCommandLine(argc, argv);
//   Argument argument;
//   std::vector<std::string> operands;
//   while (NextArgument(line, argument)) {
//     if (!IsOption(argument)) operands.push_back(argument.value);
//     else if (IsHelpOrVersion(argument.name, options.request)) return options;
//     else if (argument.name == "--days")
//       options.days = ParseWholeNumber(argument.name, OptionValue(line, argument), 2);
//     else if (argument.name == "--quiet") { ExpectNoValue(argument); options.quiet = true; }
//     else FailUsage("unknown option " + argument.name);
//   }
//   ExpectOperands(operands, {"RUN_FOLDER", "RAIN_STACK"});
//
// Numbers are read the way the programs' dialogues read them (formatted extraction,
// text_scanner.h), so that a value given as an option is the very value the same
// text typed at the keyboard gives; the whole word must be the number.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "civil_date.h"

namespace runoff {

struct UsageError {
  std::string message;
};
[[noreturn]] void FailUsage(std::string message);

struct CommandLine {
  std::vector<std::string> words;  // the arguments after the program name
  std::size_t next = 0;
  bool optionsEnded = false;
};
CommandLine MakeCommandLine(int argc, const char* const* argv);
// The same from the words alone (tests, and parsers that take words).
CommandLine MakeCommandLine(std::vector<std::string> words);

// The program's words joined by blanks, each quoted for a shell when it holds a
// blank or a quote: the command line as a file's history records it.
std::string CommandText(int argc, const char* const* argv);

struct Argument {
  std::string name;        // "--threads" for an option; empty for an operand
  std::string value;       // the value attached with '=', or the operand itself
  bool attached = false;   // the option carried "=value"
};
inline bool IsOption(const Argument& argument) { return !argument.name.empty(); }

// Takes the next argument; false at the end of the command line.
bool NextArgument(CommandLine& line, Argument& argument);
// The option's value: the attached one, or else the next word.
std::string OptionValue(CommandLine& line, const Argument& option);
// The option's value as a date YYYY-MM-DD; a usage error naming the option when it
// is no valid date.
CivilDate DateValue(CommandLine& line, const Argument& option);
// Refuses a value attached to an option that takes none ("--quiet=1").
void ExpectNoValue(const Argument& option);
// Refuses an empty value ("--csv="), saying that the option needs what.
std::string NonEmptyValue(CommandLine& line, const Argument& option, std::string_view what);

// Refuses operands that are not exactly those named, in order ("DEM", "RUN_FOLDER").
void ExpectOperands(const std::vector<std::string>& operands,
                    std::initializer_list<std::string_view> names);

// What the option names; each fails with a message naming the option and the text.
int ParseWholeNumber(std::string_view option, const std::string& text, int smallest);
// A whole number from smallest to largest.
int ParseWholeNumber(std::string_view option, const std::string& text, int smallest, int largest);
// Any whole number of an int.
int ParseInteger(std::string_view option, const std::string& text);
// A real number (double).
double ParseReal(std::string_view option, const std::string& text);
// "A,B": two whole numbers, two reals, two single-precision reals.
struct WholePair { int first = 0, second = 0; };
struct RealPair { double first = 0, second = 0; };
struct FloatPair { float first = 0, second = 0; };
WholePair ParseWholePair(std::string_view option, const std::string& text);
RealPair ParseRealPair(std::string_view option, const std::string& text);
FloatPair ParseFloatPair(std::string_view option, const std::string& text);
// "MIN,MAX" with MIN below MAX, in that order in every program; a reversed pair is
// refused with a message that says which number is which.
RealPair ParseRealRange(std::string_view option, const std::string& text);
FloatPair ParseFloatRange(std::string_view option, const std::string& text);
// "A-B" with 1 <= A <= B.
WholePair ParseWholeRange(std::string_view option, const std::string& text);

}  // namespace runoff
