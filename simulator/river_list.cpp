/*
 * Loads the list of rivers to simulate and answers whether a given river is on it. The file is
 * read whole, cut into lines and scanned line by line; the numbers are kept in file order and
 * again sorted without duplicates, and the membership test searches the sorted copy. A file that
 * cannot be opened or a malformed line ends the run through Stop.
 */
#include "river_list.h"

#include <algorithm>
#include <fstream>
#include <iostream>
#include <sstream>

#include "stop.h"
#include "text_scanner.h"

namespace {

bool ReadWholeText(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream content;
  content << in.rdbuf();
  // An empty file still counts as read: inserting an empty buffer sets the failure bit of content
  // only, and text becomes empty.
  text = content.str();
  return true;
}

// The views leave out the '\n' and point into text, which must stay alive and unchanged while they
// are used. "a\n\nb\n" gives "a", "" and "b", with no empty line after the last break.
std::vector<std::string_view> SplitLines(const std::string& text) {
  // A line runs up to and including its line break; a last line without one counts.
  std::vector<std::string_view> lines;
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t end = text.find('\n', begin);
    if (end == std::string::npos) end = text.size();
    lines.emplace_back(text.data() + begin, end - begin);
    begin = end + 1;
  }
  return lines;
}

bool IsBlank(std::string_view line) {
  TextScanner scanner;
  OpenTextScannerOnText(scanner, line);
  return AtEndOfText(scanner);
}

// A record: six integers and two reals, and nothing else on the line.
bool ReadRecord(std::string_view line, int& riverNumber) {
  TextScanner scanner;
  OpenTextScannerOnText(scanner, line);
  int integers[6];
  double reals[2];
  bool ok = true;
  for (int& value : integers) ok = ok && ScanInt(scanner, value);
  for (double& value : reals) ok = ok && ScanDouble(scanner, value);
  riverNumber = integers[0];
  return ok && AtEndOfText(scanner);
}

}  // namespace

RiverList ReadRiverList(const std::string& path) {
  std::string text;
  if (!ReadWholeText(path, text)) Stop("riverNumList.dat cannot open.");
  int count = 0;
  for (std::string_view line : SplitLines(text)) {
    if (!IsBlank(line)) ++count;
  }
  std::cout << "Number of rivers for simulation : " << count << "\n" << std::endl;

  if (!ReadWholeText(path, text)) Stop("riverNumList.dat cannot open.");
  RiverList rivers;
  int lineNumber = 0;
  for (std::string_view line : SplitLines(text)) {
    // Blank lines are counted too, so the number in the message is the one an editor shows.
    ++lineNumber;
    if (IsBlank(line)) continue;
    int riverNumber = 0;
    if (!ReadRecord(line, riverNumber)) {
      Stop("riverNumList.dat: line " + std::to_string(lineNumber) +
           " does not hold eight numbers.");
    }
    rivers.riverNumbers.push_back(riverNumber);
  }
  // For 7, 3, 7 in the file, riverNumbers stays 7, 3, 7 and sortedNumbers becomes 3, 7. The sort
  // must come first, since unique drops only neighbouring duplicates.
  rivers.sortedNumbers = rivers.riverNumbers;
  std::sort(rivers.sortedNumbers.begin(), rivers.sortedNumbers.end());
  rivers.sortedNumbers.erase(std::unique(rivers.sortedNumbers.begin(), rivers.sortedNumbers.end()),
                             rivers.sortedNumbers.end());
  return rivers;
}

// Relies on sortedNumbers being in ascending order; an empty list holds no river.
bool IsListed(const RiverList& rivers, int riverNumber) {
  return std::binary_search(rivers.sortedNumbers.begin(), rivers.sortedNumbers.end(), riverNumber);
}
