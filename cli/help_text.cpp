#include "help_text.h"

#include <vector>

namespace runoff {

namespace {

std::size_t LeadingBlanks(const std::string& line) {
  const std::size_t first = line.find_first_not_of(' ');
  return first == std::string::npos ? line.size() : first;
}

// Where the text of an indented entry starts after its name and a gap of two
// blanks or more; the indentation when it has no name.
std::size_t GapColumn(const std::string& line) {
  const std::size_t lead = LeadingBlanks(line);
  if (lead == 0 || lead == line.size()) return std::string::npos;
  const std::size_t gap = line.find("  ", lead);
  if (gap == std::string::npos) return std::string::npos;
  const std::size_t text = line.find_first_not_of(' ', gap);
  return text == std::string::npos ? std::string::npos : text;
}

std::size_t TextColumn(const std::string& line) {
  const std::size_t gap = GapColumn(line);
  return gap == std::string::npos ? LeadingBlanks(line) : gap;
}

bool IsExample(const std::string& line) {
  const std::size_t lead = LeadingBlanks(line);
  return lead > 0 && line.compare(lead, 2, "$ ") == 0;
}

// The next line goes on with the text of a line broken at column.
bool Continues(const std::string& next, std::size_t column) {
  if (next.empty() || LeadingBlanks(next) != column || GapColumn(next) != std::string::npos) return false;
  // A heading such as "Options:" starts a paragraph of its own.
  return column > 0 || next.back() != ':';
}

}  // namespace

std::string WrapHelpText(std::string_view text, std::size_t width) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  while (from < text.size()) {
    std::size_t end = text.find('\n', from);
    if (end == std::string_view::npos) end = text.size();
    lines.emplace_back(text.substr(from, end - from));
    from = end + 1;
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string& line = lines[i];
    if (line.size() <= width || IsExample(line)) continue;
    const std::size_t column = TextColumn(line);
    const std::size_t cut = line.rfind(' ', width);
    if (cut == std::string::npos || cut <= column) continue;
    std::string rest = line.substr(line.find_first_not_of(' ', cut));
    line.erase(line.find_last_not_of(' ', cut) + 1);
    if (i + 1 < lines.size() && Continues(lines[i + 1], column)) {
      lines[i + 1] = std::string(column, ' ') + rest + " " + lines[i + 1].substr(column);
    } else {
      lines.insert(lines.begin() + std::ptrdiff_t(i) + 1, std::string(column, ' ') + rest);
    }
  }
  std::string wrapped;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    wrapped += lines[i];
    if (i + 1 < lines.size() || (!text.empty() && text.back() == '\n')) wrapped += '\n';
  }
  return wrapped;
}

}  // namespace runoff
