/*
 * Reads the words and numbers of the plotting tools' command lines and calls Stop on what cannot
 * be used. OptionWords splits attached values off first, so OptionValue need only look at the
 * following word. TakeToolWord gathers the common options and folders, and TheRunFolder checks the
 * folder count afterwards.
 */
#include "tool_options.h"

#include "runoff_version.h"

#include <charconv>
#include <cmath>

#include "stop.h"

namespace runoff {

const char* PlotToolsVersion() { return RunoffVersion(); }

namespace {

template <typename Number>
bool ReadWhole(const std::string& text, Number& value) {
  const char* first = text.data();
  const char* last = first + text.size();
  // std::from_chars takes a minus sign but no plus sign, so a plus is skipped here.
  if (first != last && *first == '+') ++first;
  auto result = std::from_chars(first, last, value);
  // Conversion ends at the first character that does not fit, so "12x" succeeds with ptr at the x
  // and is refused by the last test. A number too large for the type sets ec.
  return !text.empty() && result.ec == std::errc{} && result.ptr == last;
}

[[noreturn]] void NotA(const std::string& option, const std::string& text, const char* what) {
  Stop(option + ": '" + text + "' is not " + what + ".");
}

}  // namespace

int OptionInt(const std::string& option, const std::string& text) {
  int value = 0;
  if (!ReadWhole(text, value)) NotA(option, text, "an integer");
  return value;
}

double OptionDouble(const std::string& option, const std::string& text) {
  double value = 0;
  // std::from_chars also reads "inf" and "nan", which are refused here.
  if (!ReadWhole(text, value) || !std::isfinite(value)) NotA(option, text, "a number");
  return value;
}

void OptionIntPair(const std::string& option, const std::string& text, int& first, int& second) {
  const std::size_t comma = text.find(',');
  // A second comma stays in the second part, so "1,2,3" fails on "2,3".
  if (comma == std::string::npos || !ReadWhole(text.substr(0, comma), first) ||
      !ReadWhole(text.substr(comma + 1), second)) {
    NotA(option, text, "two integers A,B");
  }
}

void OptionDoublePair(const std::string& option, const std::string& text, double& first,
                      double& second) {
  const std::size_t comma = text.find(',');
  if (comma == std::string::npos || !ReadWhole(text.substr(0, comma), first) ||
      !ReadWhole(text.substr(comma + 1), second) || !std::isfinite(first) ||
      !std::isfinite(second)) {
    NotA(option, text, "two numbers A,B");
  }
}

std::vector<std::string> OptionWords(int argc, char** argv) {
  std::vector<std::string> words;
  for (int k = 1; k < argc; ++k) {
    const std::string word = argv[k];
    const std::size_t equals = word.find('=');
    // Words without a leading "--" stay whole, so a folder name may hold '='.
    if (word.rfind("--", 0) == 0 && equals != std::string::npos) {
      words.push_back(word.substr(0, equals));
      words.push_back(word.substr(equals + 1));
    } else {
      words.push_back(word);
    }
  }
  return words;
}

std::string OptionValue(const std::vector<std::string>& words, std::size_t& at) {
  if (at + 1 >= words.size()) Stop(words[at] + " needs a value; see --help.");
  // The index is left on the value, so a loop that adds one goes on to the word after it.
  return words[++at];
}

void TakeToolWord(const std::vector<std::string>& words, std::size_t& at, ToolWords& common) {
  const std::string& word = words[at];
  if (word == "--help" || word == "-h") {
    common.help = true;
  } else if (word == "--version") {
    common.version = true;
  } else if (word == "--start") {
    common.start = OptionValue(words, at);
  } else if (word.size() > 1 && word[0] == '-') {
    Stop("unknown option " + word + "; see --help.");
  } else {
    // Extra folders are not refused yet, so --help still works beside them.
    common.folders.push_back(word);
  }
}

std::string TheRunFolder(const ToolWords& common) {
  if (common.folders.size() != 1) Stop("one RUN_FOLDER is expected; see --help.");
  return common.folders[0];
}

}  // namespace runoff
