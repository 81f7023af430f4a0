// The rain file "input/rain.dat": one block per hour of the period, day by day, each
// block a heading of six integers, then one value in mm/h per point of the rain grid,
// the rows from north to south, each row from west to east. The simulator skips the
// headings; the preparation writes the block's date and hour into them (year, month,
// day, hour 1 to 24, 0, 0), so tools can date a run from its first block.
#pragma once

#include <string>

#include "civil_date.h"
#include "text_scanner.h"

namespace runoff {

inline constexpr const char* kRainFile = "input/rain.dat";
inline constexpr int kRainHeadingCount = 6;

struct RainBlockHeading {
  int values[kRainHeadingCount] = {};
};
// The date a heading names, when its first three values are a valid date.
bool HeadingDate(const RainBlockHeading& heading, CivilDate& date);

// The date in the heading of the file's first block, as the preparation writes it;
// false when the file cannot be read that far or the heading names no valid date.
bool FirstHeadingDate(const std::string& path, CivilDate& date);

struct RainFileReader {
  TextScanner scanner;
};

bool OpenRainFile(RainFileReader& reader, const std::string& path);
void CloseRainFile(RainFileReader& reader);
// Reads the next block: its heading and rows x columns values in file order (rows
// north to south) into northFirst. False when the file ends early or holds something
// that is not a number; the values read up to there are kept.
bool ReadRainBlock(RainFileReader& reader, int rows, int columns, RainBlockHeading& heading,
                   float* northFirst);

// Appends one block: the heading on a line, then a line per row, each value the
// shortest text that reads back as the same float.
void AppendRainBlock(std::string& text, const RainBlockHeading& heading, const float* northFirst,
                     int rows, int columns);
// The heading the preparation writes: date, hour 1 to 24, 0, 0.
RainBlockHeading DatedHeading(const CivilDate& date, int hour);

}  // namespace runoff
