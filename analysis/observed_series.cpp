#include "observed_series.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

#include "run_dates.h"
#include "stop.h"

namespace runoff {

namespace {

// A field in quotes for a message (appended, not concatenated: gcc 12 sees a false
// overflow in "'" + text + "'").
std::string Quoted(std::string_view field) {
  std::string text = "'";
  text.append(field).append("'");
  return text;
}

std::string_view Trim(std::string_view text) {
  const char* blanks = " \t\r";
  const std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  text = text.substr(first, text.find_last_not_of(blanks) - first + 1);
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
    text = text.substr(1, text.size() - 2);
  }
  return text;
}

std::vector<std::string_view> SplitFields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t from = 0;
  while (true) {
    const std::size_t comma = line.find(',', from);
    fields.push_back(Trim(line.substr(from, comma == std::string_view::npos ? line.npos
                                                                            : comma - from)));
    if (comma == std::string_view::npos) return fields;
    from = comma + 1;
  }
}

bool IsNanWord(std::string_view text) {
  return text.size() == 3 && (text[0] | 0x20) == 'n' && (text[1] | 0x20) == 'a' &&
         (text[2] | 0x20) == 'n';
}

[[noreturn]] void StopAtLine(const std::string& label, std::int64_t line, const std::string& what) {
  Stop(label + ": line " + std::to_string(line) + ": " + what);
}

// The hour of the first field: an integer or a time stamp.
std::int64_t RowHour(std::string_view field, const CivilDate& start, const std::string& label,
                     std::int64_t line) {
  std::int64_t hour = 0;
  auto result = std::from_chars(field.data(), field.data() + field.size(), hour);
  if (!field.empty() && result.ec == std::errc{} && result.ptr == field.data() + field.size()) {
    return hour;
  }
  if (ParseHourStamp(field, start, hour)) return hour;
  StopAtLine(label, line, Quoted(field).append(" is neither an hour number nor a time stamp "
                                                "YYYY-MM-DD HH:MM on the full hour."));
}

// The discharge of a field; NaN when it is missing.
double RowValue(std::string_view field, const std::string& label, std::int64_t line) {
  if (field.empty() || IsNanWord(field)) return std::numeric_limits<double>::quiet_NaN();
  double value = 0;
  auto result = std::from_chars(field.data(), field.data() + field.size(), value);
  if (result.ec != std::errc{} || result.ptr != field.data() + field.size() ||
      !std::isfinite(value)) {
    StopAtLine(label, line, Quoted(field).append(" is not a discharge in m3/s."));
  }
  return value < 0 ? std::numeric_limits<double>::quiet_NaN() : value;
}

}  // namespace

ObservedSeries ParseObservedText(std::string_view text, const std::string& label,
                                 const std::string& columnName, std::int64_t hours,
                                 const CivilDate& start) {
  ObservedSeries series;
  series.values.assign(static_cast<std::size_t>(hours), std::numeric_limits<double>::quiet_NaN());
  std::vector<std::int64_t> lineOfHour(static_cast<std::size_t>(hours), 0);
  std::size_t valueField = 1;
  std::int64_t line = 0;
  std::size_t from = 0;
  bool haveHeader = false;
  while (from < text.size()) {
    std::size_t end = text.find('\n', from);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view lineText = text.substr(from, end - from);
    from = end + 1;
    ++line;
    if (!haveHeader) {
      const std::vector<std::string_view> names = SplitFields(lineText);
      haveHeader = true;
      if (columnName.empty()) {
        if (names.size() < 2) StopAtLine(label, line, "the header names fewer than two columns.");
      } else {
        valueField = 0;
        for (std::size_t k = 1; k < names.size() && valueField == 0; ++k) {
          if (names[k] == columnName) valueField = k;
        }
        if (valueField == 0) StopAtLine(label, line, "no column is named '" + columnName + "'.");
      }
      series.column = std::string(names[valueField]);
      continue;
    }
    if (Trim(lineText).empty()) continue;
    const std::vector<std::string_view> fields = SplitFields(lineText);
    if (fields.size() <= valueField) {
      StopAtLine(label, line, "the row has " + std::to_string(fields.size()) +
                                  " fields; the discharge is field " +
                                  std::to_string(valueField + 1) + ".");
    }
    const std::int64_t hour = RowHour(fields[0], start, label, line);
    const double value = RowValue(fields[valueField], label, line);
    ++series.rows;
    if (hour < 1 || hour > hours) {
      ++series.rowsOutsideRun;
      continue;
    }
    const std::size_t at = static_cast<std::size_t>(hour - 1);
    if (lineOfHour[at] != 0) {
      StopAtLine(label, line, "hour " + std::to_string(hour) + " was given on line " +
                                  std::to_string(lineOfHour[at]) + " already.");
    }
    lineOfHour[at] = line;
    series.values[at] = value;
    if (std::isnan(value)) ++series.missingValues;
  }
  if (!haveHeader) Stop(label + ": the file is empty; a header line is expected.");
  return series;
}

ObservedSeries ReadObservedSeries(const std::string& path, const std::string& columnName,
                                  std::int64_t hours, const CivilDate& start) {
  std::ifstream in(path, std::ios::binary);
  if (!in) Stop(path + ": the observed series cannot be opened.");
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) Stop(path + ": the observed series cannot be read.");
  return ParseObservedText(text.str(), path, columnName, hours, start);
}

}  // namespace runoff
