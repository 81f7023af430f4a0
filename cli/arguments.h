// Reading a command line word by word. Options may stand before, between or after
// the operands, as "--name value" or "--name=value"; "--" ends the options, so that
// an operand may begin with a dash. A word that cannot be used is a usage error:
// UsageError is thrown and the program's option mode reports it (option_mode.h)
// before anything is read or written.
//
// Numbers are read the way the programs' dialogues read them (formatted extraction,
// text_scanner.h), so that a value given as an option is the very value the same
// text typed at the keyboard gives; the whole word must be the number.
#pragma once

#include <string>
#include <string_view>
#include <vector>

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
// Refuses a value attached to an option that takes none ("--quiet=1").
void ExpectNoValue(const Argument& option);

// What the option names; each fails with a message naming the option and the text.
int ParseWholeNumber(std::string_view option, const std::string& text, int smallest);
// "A,B": two whole numbers, two reals, two single-precision reals.
struct WholePair { int first = 0, second = 0; };
struct RealPair { double first = 0, second = 0; };
struct FloatPair { float first = 0, second = 0; };
WholePair ParseWholePair(std::string_view option, const std::string& text);
RealPair ParseRealPair(std::string_view option, const std::string& text);
FloatPair ParseFloatPair(std::string_view option, const std::string& text);
// "A-B" with 1 <= A <= B.
WholePair ParseWholeRange(std::string_view option, const std::string& text);

}  // namespace runoff
