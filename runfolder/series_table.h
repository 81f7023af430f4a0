// The table of hourly discharge series of chosen cells, as text: a header
// "hour,COLUMN-ROW,..." and one line "hour,value,..." per hour from 1, a column per
// cell in the order the cells were named. Cells count as the extractor counts them:
// the column from 1 at the west, the row from 1 at the south. Values are written as
// the extractor's series files write them (six significant digits, general notation).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace runoff {

struct TableCell {
  int column = 0;  // from 1 at the west
  int row = 0;     // from 1 at the south
};

// "COLUMN-ROW".
std::string TableCellLabel(const TableCell& cell);
// The header line with its line feed.
std::string SeriesTableHeader(const std::vector<TableCell>& cells);
// Appends the line of one hour: the hour, then count values.
void AppendSeriesTableLine(std::string& text, std::int64_t hour, const float* values, std::size_t count);
// One value as the series files write it.
std::string SeriesValueText(float value);

}  // namespace runoff
