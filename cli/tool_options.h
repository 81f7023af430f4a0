// Command-line pieces shared by the plotting tools: numbers and pairs of numbers
// read strictly (the whole word, C locale), and the tools' version.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace runoff {

// The tools' version text.
const char* PlotToolsVersion();

// Each stops with "OPTION: 'TEXT' is not ..." when the text is not wholly read.
int OptionInt(const std::string& option, const std::string& text);
double OptionDouble(const std::string& option, const std::string& text);
// "A,B".
void OptionIntPair(const std::string& option, const std::string& text, int& first, int& second);
void OptionDoublePair(const std::string& option, const std::string& text, double& first,
                      double& second);

// The words after the program name, with "--name=value" split in two.
std::vector<std::string> OptionWords(int argc, char** argv);
// The value after words[at] (advancing at); stops when there is none.
std::string OptionValue(const std::vector<std::string>& words, std::size_t& at);

// What both tools take alike, asked after their own options: --help (-h),
// --version, --start DATE, and the RUN_FOLDER operand; stops on any other option.
struct ToolWords {
  bool help = false;
  bool version = false;
  std::optional<std::string> start;
  std::vector<std::string> folders;
};
void TakeToolWord(const std::vector<std::string>& words, std::size_t& at, ToolWords& common);
// The one RUN_FOLDER; stops when there is not exactly one.
std::string TheRunFolder(const ToolWords& common);
// Copies what TakeToolWord gathered into a tool's options; false for --help or
// --version, which need no run folder.
template <typename Options>
bool ApplyToolWords(const ToolWords& common, Options& options) {
  options.help = common.help;
  options.version = common.version;
  options.start = common.start;
  if (options.help || options.version) return false;
  options.runFolder = TheRunFolder(common);
  return true;
}

}  // namespace runoff
