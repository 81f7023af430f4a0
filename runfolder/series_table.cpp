/*
 * Builds the table's text in pieces: one header, then a line appended per hour. Nothing here ties
 * the two together, so a caller must pass a clock exactly when the header is dated, and values in
 * the header's cell order.
 */
#include "series_table.h"

#include <cstdio>

namespace runoff {

std::string TableCellLabel(const TableCell& cell) {
  return std::to_string(cell.column) + "-" + std::to_string(cell.row);
}

std::string SeriesTableHeader(const std::vector<TableCell>& cells, bool dated) {
  std::string text = dated ? "time,hour" : "hour";
  for (const TableCell& cell : cells) {
    text += ',';
    text += TableCellLabel(cell);
  }
  text += '\n';
  return text;
}

std::string SeriesValueText(float value) {
  // %g with six digits is the stream's default notation for a float.
  char text[32];
  // Six digits can drop detail: 1234.567 is written as 1234.57.
  std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
  return text;
}

std::string HourEndUtc(const CivilDate& start, std::int64_t hour) {
  // Hour 23 stays on the start date, but hour 24 gives one added day and T00, so a day's last hour
  // is stamped midnight of the next date.
  const CivilDate day = AddDays(start, static_cast<int>(hour / 24));
  char text[16];
  std::snprintf(text, sizeof text, "T%02d:00:00Z", static_cast<int>(hour % 24));
  return FormatDate(day) + text;
}

void AppendSeriesTableLine(std::string& text, std::int64_t hour, const float* values, std::size_t count,
                           const SeriesClock* clock) {
  if (clock != nullptr) {
    text += HourEndUtc(clock->start, hour);
    text += ',';
  }
  text += std::to_string(hour);
  for (std::size_t n = 0; n < count; ++n) {
    text += ',';
    if (clock == nullptr) {
      text += SeriesValueText(values[n]);
      continue;
    }
    // Nine significant digits tell every float apart.
    char value[32];
    std::snprintf(value, sizeof value, "%.9g", static_cast<double>(values[n]));
    text += value;
  }
  text += '\n';
}

}  // namespace runoff
