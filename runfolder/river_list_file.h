// The river list "topoData/riverNumList.dat": one river per line, each line eight
// numbers separated by white space: the river number, five integers and two reals.
// The simulator uses only the river number; the preparation writes its basins' gauge
// cell, sizes, area and gauge elevation in the other seven (docs/prepare_basin.md).
// A line that holds only white space is no record and is not counted.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace runoff {

inline constexpr const char* kRiverListFile = "riverNumList.dat";

struct RiverRecord {
  int riverNumber = 0;
  int integers[5] = {};
  double reals[2] = {};
};

struct RiverListText {
  std::vector<std::string_view> records;  // the lines that are not blank
  std::vector<int> lineNumbers;           // their line numbers, from 1
};

// The whole file; false when it cannot be opened.
bool ReadRiverListText(const std::string& path, std::string& text);
// A line runs up to and including its line break; a last line without one counts.
RiverListText SplitRiverList(const std::string& text);
// Reads one record line; false when the line is not exactly eight numbers.
bool ParseRiverRecord(std::string_view line, RiverRecord& record);

// One line, with the gauge elevation to two and the area to three decimals.
std::string FormatRiverRecord(const RiverRecord& record);

}  // namespace runoff
