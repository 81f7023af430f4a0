// The table of hourly discharge series of chosen cells, as text: a header
// "hour,COLUMN-ROW,..." and one line "hour,value,..." per hour from 1, a column per
// cell in the order the cells were named. Cells count as the extractor counts them:
// the column from 1 at the west, the row from 1 at the south. Values are written as
// the extractor's series files write them (six significant digits, general notation).
//
// The simulator's own table (series.csv) is dated: a first column "time", the end of
// each hour in UTC as "YYYY-MM-DDTHH:MM:SSZ" from the run's first day, and values
// with nine significant digits, which give the float back exactly.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "civil_date.h"

namespace runoff {

struct TableCell {
  int column = 0;  // from 1 at the west
  int row = 0;     // from 1 at the south
};

// The dated form's clock: hour k ends k hours after 00:00 UTC of start.
struct SeriesClock {
  CivilDate start;
};

// "COLUMN-ROW".
std::string TableCellLabel(const TableCell& cell);
// The header line with its line feed ("time,hour,..." when dated).
std::string SeriesTableHeader(const std::vector<TableCell>& cells, bool dated = false);
// Appends the line of one hour: the hour, then count values; with a clock, the
// dated form's line.
void AppendSeriesTableLine(std::string& text, std::int64_t hour, const float* values, std::size_t count,
                           const SeriesClock* clock = nullptr);
// One value as the series files write it.
std::string SeriesValueText(float value);
// "YYYY-MM-DDTHH:MM:SSZ", the end of hour k (from 1).
std::string HourEndUtc(const CivilDate& start, std::int64_t hour);

}  // namespace runoff
