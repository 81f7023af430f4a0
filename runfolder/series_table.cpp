/*
 * Builds a comma-separated table as text, header first and then line by line; each line's values
 * must follow the order of the header's cells.
 */
#include "series_table.h"

#include <cstdio>

namespace runoff {

std::string TableCellLabel(const TableCell& cell) {
  return std::to_string(cell.column) + "-" + std::to_string(cell.row);
}

std::string SeriesTableHeader(const std::vector<TableCell>& cells) {
  std::string text = "hour";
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
  // Large values turn to exponents and trailing zeros vanish: 1234567 becomes 1.23457e+06, and
  // 2.50 becomes 2.5.
  std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
  return text;
}

void AppendSeriesTableLine(std::string& text, std::int64_t hour, const float* values, std::size_t count) {
  text += std::to_string(hour);
  for (std::size_t n = 0; n < count; ++n) {
    text += ',';
    text += SeriesValueText(values[n]);
  }
  text += '\n';
}

}  // namespace runoff
