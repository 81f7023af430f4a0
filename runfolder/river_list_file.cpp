/*
 * Turns the river list's text into records and a record back into a line. SplitRiverList finds the
 * lines worth parsing, and ParseRiverRecord then takes them one at a time.
 */
#include "river_list_file.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "text_scanner.h"

namespace runoff {

// An empty file gives empty text and true.
bool ReadRiverListText(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream content;
  content << in.rdbuf();
  text = content.str();
  return true;
}

RiverListText SplitRiverList(const std::string& text) {
  RiverListText list;
  std::size_t begin = 0;
  int lineNumber = 0;
  while (begin < text.size()) {
    std::size_t end = text.find('\n', begin);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + begin, end - begin);
    ++lineNumber;
    TextScanner scanner;
    OpenTextScannerOnText(scanner, line);
    if (!AtEndOfText(scanner)) {
      list.records.push_back(line);
      list.lineNumbers.push_back(lineNumber);
    }
    begin = end + 1;
  }
  return list;
}

bool ParseRiverRecord(std::string_view line, RiverRecord& record) {
  TextScanner scanner;
  OpenTextScannerOnText(scanner, line);
  // Scanning stops at the first failure, leaving the later fields as they were; anything left
  // after the eighth number also rejects the line.
  bool ok = ScanInt(scanner, record.riverNumber);
  for (int& value : record.integers) ok = ok && ScanInt(scanner, value);
  for (double& value : record.reals) ok = ok && ScanDouble(scanner, value);
  return ok && AtEndOfText(scanner);
}

std::string FormatRiverRecord(const RiverRecord& record) {
  char line[192];
  std::snprintf(line, sizeof line, "%d %d %d %d %d %d %.3f %.2f\n", record.riverNumber,
                record.integers[0], record.integers[1], record.integers[2], record.integers[3],
                record.integers[4], record.reals[0], record.reals[1]);
  return line;
}

}  // namespace runoff
