/*
 * Turns the words of a command line into options, operands and typed values, and throws UsageError
 * for a word it cannot use. NextArgument and OptionValue share the cursor CommandLine::next: the
 * first classifies a word and steps past it, the second may take the word after it as the option's
 * value. The value parsers then work on that text alone: pairs and ranges are split first, and
 * each piece must be a number from end to end. CommandText goes the other way and joins the words
 * into one line.
 */
#include "arguments.h"

#include "text_scanner.h"

namespace runoff {

void FailUsage(std::string message) { throw UsageError{std::move(message)}; }

// Starts at 1 to leave out the program name, so an argc of 0 or 1 gives an empty list and the
// first NextArgument returns false.
CommandLine MakeCommandLine(int argc, const char* const* argv) {
  CommandLine line;
  for (int i = 1; i < argc; ++i) line.words.emplace_back(argv[i]);
  return line;
}

CommandLine MakeCommandLine(std::vector<std::string> words) {
  CommandLine line;
  line.words = std::move(words);
  return line;
}

// The cursor moves before the word is looked at, so on return it stands on the word after the
// argument, which is where OptionValue looks for a detached value.
bool NextArgument(CommandLine& line, Argument& argument) {
  while (line.next < line.words.size()) {
    const std::string& word = line.words[line.next++];
    // Only the first "--" is swallowed. Once optionsEnded is set, a further "--" comes back as an
    // operand.
    if (!line.optionsEnded && word == "--") {
      line.optionsEnded = true;
      continue;
    }
    // The caller reuses one Argument for the whole loop. Without this reset an operand would keep
    // the name of the option before it and pass for an option.
    argument = Argument{};
    // The length test keeps a lone "-" an operand; an empty word is an operand too. A word such as
    // "-5" standing by itself counts as an option until "--" has been seen.
    if (!line.optionsEnded && word.size() > 1 && word[0] == '-') {
      const std::size_t equals = word.find('=');
      argument.attached = equals != std::string::npos;
      // Cuts at the first '=' only: "--csv=a=b" gives the name "--csv" and the value "a=b".
      // Without '=', equals is npos and substr takes the whole word as the name.
      argument.name = word.substr(0, equals);
      if (argument.attached) argument.value = word.substr(equals + 1);
    } else {
      argument.value = word;
    }
    return true;
  }
  return false;
}

// A detached value is consumed by moving the cursor, so call this once per option and before the
// next NextArgument. The word is taken whatever it looks like: "--shift -3" gives "-3". An
// attached value may be empty.
std::string OptionValue(CommandLine& line, const Argument& option) {
  if (option.attached) return option.value;
  if (line.next >= line.words.size()) FailUsage(option.name + " needs a value");
  return line.words[line.next++];
}

CivilDate DateValue(CommandLine& line, const Argument& option) {
  const std::string text = OptionValue(line, option);
  CivilDate date;
  if (!ParseDate(text, date)) FailUsage(option.name + " needs a date YYYY-MM-DD, not \"" + text + "\"");
  return date;
}

void ExpectNoValue(const Argument& option) {
  if (option.attached) FailUsage(option.name + " takes no value");
}

// Catches both an attached "--csv=" and a detached empty word, since the test comes after
// OptionValue has chosen between them.
std::string NonEmptyValue(CommandLine& line, const Argument& option, std::string_view what) {
  std::string value = OptionValue(line, option);
  if (value.empty()) FailUsage(option.name + " needs " + std::string(what));
  return value;
}

void ExpectOperands(const std::vector<std::string>& operands,
                    std::initializer_list<std::string_view> names) {
  if (operands.size() == names.size()) return;
  std::string expected;
  for (std::size_t n = 0; n < names.size(); ++n) {
    // Puts " and " before the last name and ", " before the others: three names read "A, B and C",
    // two read "A and B".
    if (n > 0) expected += n + 1 == names.size() ? " and " : ", ";
    expected += names.begin()[n];
  }
  FailUsage("expected " + expected + ", got " + std::to_string(operands.size()) +
            (operands.size() == 1 ? " operand" : " operands"));
}

namespace {

// The whole text as one number read by formatted extraction.
template <typename Number, typename Scan>
bool ReadWhole(std::string_view text, Number& value, Scan scan) {
  // Formatted extraction skips blanks before a number, so " 5" would pass if blanks were not
  // refused before the scan.
  if (text.empty() || text.find_first_of(" \t\n\v\f\r") != std::string_view::npos) return false;
  TextScanner scanner;
  OpenTextScannerOnText(scanner, text);
  // The scan alone would be content with the 12 at the front of "12x"; the test for the end of the
  // text refuses what is left over.
  return scan(scanner, value) && AtEndOfText(scanner);
}

bool ReadInt(std::string_view text, int& value) { return ReadWhole(text, value, ScanInt); }
bool ReadDouble(std::string_view text, double& value) { return ReadWhole(text, value, ScanDouble); }
bool ReadFloat(std::string_view text, float& value) { return ReadWhole(text, value, ScanFloat); }

// Splits "A<separator>B" at the first separator after the first character (so that
// a leading minus sign of A is not taken for the separator).
bool Split(const std::string& text, char separator, std::string& first, std::string& second) {
  // For "-3,4" the search from index 1 finds the comma at 2 and gives "-3" and "4". Later
  // separators stay in second, so "1,2,3" leaves "2,3", which the number readers then refuse. A
  // separator in first place is not seen, so ",5" does not split.
  const std::size_t at = text.find(separator, 1);
  if (text.empty() || at == std::string::npos) return false;
  first = text.substr(0, at);
  second = text.substr(at + 1);
  return true;
}

[[noreturn]] void FailValue(std::string_view option, const std::string& text,
                            std::string_view expected) {
  FailUsage(std::string(option) + " needs " + std::string(expected) + ", not \"" + text + "\"");
}

}  // namespace

int ParseWholeNumber(std::string_view option, const std::string& text, int smallest) {
  int value = 0;
  // The bound is looked at only after a successful read, so a text that is no number and a number
  // that is too small end in the same message.
  if (!ReadInt(text, value) || value < smallest) {
    FailValue(option, text, "a whole number of at least " + std::to_string(smallest));
  }
  return value;
}

// Both bounds are included: with 1 and 12, the texts "1" and "12" pass and "0" and "13" are
// refused.
int ParseWholeNumber(std::string_view option, const std::string& text, int smallest, int largest) {
  int value = 0;
  if (!ReadInt(text, value) || value < smallest || value > largest) {
    FailValue(option, text,
              "a whole number from " + std::to_string(smallest) + " to " + std::to_string(largest));
  }
  return value;
}

int ParseInteger(std::string_view option, const std::string& text) {
  int value = 0;
  if (!ReadInt(text, value)) FailValue(option, text, "a whole number");
  return value;
}

double ParseReal(std::string_view option, const std::string& text) {
  double value = 0;
  if (!ReadDouble(text, value)) FailValue(option, text, "a number");
  return value;
}

WholePair ParseWholePair(std::string_view option, const std::string& text) {
  std::string a, b;
  WholePair pair;
  if (!Split(text, ',', a, b) || !ReadInt(a, pair.first) || !ReadInt(b, pair.second)) {
    FailValue(option, text, "two whole numbers A,B");
  }
  return pair;
}

RealPair ParseRealPair(std::string_view option, const std::string& text) {
  std::string a, b;
  RealPair pair;
  if (!Split(text, ',', a, b) || !ReadDouble(a, pair.first) || !ReadDouble(b, pair.second)) {
    FailValue(option, text, "two numbers A,B");
  }
  return pair;
}

FloatPair ParseFloatPair(std::string_view option, const std::string& text) {
  std::string a, b;
  FloatPair pair;
  if (!Split(text, ',', a, b) || !ReadFloat(a, pair.first) || !ReadFloat(b, pair.second)) {
    FailValue(option, text, "two numbers A,B");
  }
  return pair;
}

namespace {

// Passes the pair on only when first is strictly below second. A reversed pair gets a message with
// the corrected order, and equal ends get the shorter one at the end.
template <typename Pair>
Pair CheckedRange(std::string_view option, const std::string& text, const Pair& pair) {
  if (pair.first < pair.second) return pair;
  // Searches from index 1 as Split does, so min and max are the very pieces that were parsed. They
  // are quoted as typed: "5,2" leads to the advice "give 2,5".
  const std::size_t comma = text.find(',', 1);
  const std::string min = text.substr(0, comma), max = text.substr(comma + 1);
  if (pair.second < pair.first) {
    FailUsage(std::string(option) + " takes MIN,MAX, the smaller first: \"" + text +
              "\" puts MIN " + min + " above MAX " + max + "; give " + max + "," + min);
  }
  FailUsage(std::string(option) + " needs MIN below MAX, not \"" + text + "\"");
}

}  // namespace

RealPair ParseRealRange(std::string_view option, const std::string& text) {
  return CheckedRange(option, text, ParseRealPair(option, text));
}

FloatPair ParseFloatRange(std::string_view option, const std::string& text) {
  return CheckedRange(option, text, ParseFloatPair(option, text));
}

// Equal ends are allowed here, unlike in the MIN,MAX ranges: "4-4" is a range of one number.
// "-3-7" splits at its second dash into -3 and 7 and fails the lower bound; "3--7" gives 3 and -7
// and fails the order.
WholePair ParseWholeRange(std::string_view option, const std::string& text) {
  std::string a, b;
  WholePair range;
  if (!Split(text, '-', a, b) || !ReadInt(a, range.first) || !ReadInt(b, range.second) ||
      range.first < 1 || range.second < range.first) {
    FailValue(option, text, "a range A-B of whole numbers with 1 <= A <= B");
  }
  return range;
}

// Begins at argv[0], so the program's name is part of the text, unlike the words MakeCommandLine
// keeps.
std::string CommandText(int argc, const char* const* argv) {
  std::string line;
  for (int i = 0; i < argc; ++i) {
    std::string_view word = argv[i];
    if (i > 0) line += ' ';
    // An empty word is quoted as well, or it would vanish between two blanks.
    if (!word.empty() && word.find_first_of(" \t'\"") == std::string_view::npos) {
      line += word;
      continue;
    }
    line += '\'';
    // A single quote cannot stand inside single quotes, so the quoting is closed, an escaped quote
    // added and the quoting opened again: it's becomes 'it'\''s'.
    for (char c : word) line += c == '\'' ? std::string("'\\''") : std::string(1, c);
    line += '\'';
  }
  return line;
}

}  // namespace runoff
