// CSV records: a header line, then one row per hour. The first field is the hour
// (1 = the run's first hour) or the time stamp of the end of the hour,
// "YYYY-MM-DD HH:MM"; the value is the second field or the field whose header is the
// column asked for. Fields are separated by commas, or by semicolons when the header
// holds one (then a decimal comma reads as a point); blanks around fields and double
// quotes around a whole field are dropped.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "gauge_record_text.h"
#include "run_dates.h"
#include "stop.h"

namespace runoff {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

std::string_view Unquoted(std::string_view text) {
  text = TrimBlanks(text);
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
    text = text.substr(1, text.size() - 2);
  }
  return text;
}

std::vector<std::string_view> CsvFields(std::string_view line, char separator) {
  std::vector<std::string_view> fields = SplitOn(line, separator);
  for (std::string_view& field : fields) field = Unquoted(field);
  return fields;
}

bool IsNanWord(std::string_view text) {
  return text.size() == 3 && (text[0] | 0x20) == 'n' && (text[1] | 0x20) == 'a' &&
         (text[2] | 0x20) == 'n';
}

}  // namespace

GaugeRecord ParseCsvRecord(std::string_view text, const std::string& label,
                           const GaugeReadOptions& options, const CivilDate& runStart) {
  GaugeRecord record;
  record.format = GaugeFormat::Csv;
  record.label = label;
  record.station.areaKm2 = kNaN;
  record.zone = "run hours";
  record.unit = options.unit.empty() ? "m3/s" : options.unit;
  const double factor = FactorToCubicMetres(record.unit, label);
  const int offset = options.utcOffsetMinutes.value_or(0);
  const std::int64_t startMinute = MidnightMinutes(runStart);
  char separator = ',';
  std::size_t valueField = 1;
  bool haveHeader = false;
  TextLines lines{text};
  std::string_view line;
  while (lines.Next(line)) {
    if (!haveHeader) {
      if (lines.number == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0) line.remove_prefix(3);  // BOM
      if (line.find(';') != std::string_view::npos) separator = ';';
      const std::vector<std::string_view> names = CsvFields(line, separator);
      haveHeader = true;
      if (options.column.empty()) {
        if (names.size() < 2) StopAtLine(label, lines.number, "the header names fewer than two columns.");
      } else {
        valueField = 0;
        for (std::size_t k = 1; k < names.size() && valueField == 0; ++k) {
          if (names[k] == options.column) valueField = k;
        }
        if (valueField == 0) StopAtLine(label, lines.number, "no column is named '" + options.column + "'.");
      }
      record.column = std::string(names[valueField]);
      continue;
    }
    if (TrimBlanks(line).empty()) continue;
    const std::vector<std::string_view> fields = CsvFields(line, separator);
    if (fields.size() <= valueField) {
      StopAtLine(label, lines.number, "the row has " + std::to_string(fields.size()) +
                                          " fields; the discharge is field " +
                                          std::to_string(valueField + 1) + ".");
    }
    const std::string_view when = fields[0];
    std::int64_t endMinute = 0, hour = 0;
    const auto number = std::from_chars(when.data(), when.data() + when.size(), hour);
    if (!when.empty() && number.ec == std::errc{} && number.ptr == when.data() + when.size()) {
      // An hour whose minutes would overflow lies outside the run all the same: held
      // at a distance no run reaches, the row is skipped and counted as any other.
      constexpr std::int64_t kFarHours = std::int64_t{1} << 40;
      hour = std::clamp(hour, -kFarHours, kFarHours);
      endMinute = startMinute + hour * 60;
    } else if (ParseHourStamp(when, runStart, hour)) {
      endMinute = startMinute + hour * 60 - offset;
      record.zone = UtcOffsetText(offset);
    } else {
      StopAtLine(label, lines.number, Quoted(when).append(" is neither an hour number nor a time stamp "
                                                          "YYYY-MM-DD HH:MM on the full hour."));
    }
    const std::string_view field = fields[valueField];
    double value = kNaN;
    if (!field.empty() && !IsNanWord(field) && !ReadNumber(field, separator == ';', value)) {
      StopAtLine(label, lines.number, Quoted(field).append(" is not a discharge in " + record.unit + "."));
    }
    if (value < 0) value = kNaN;
    RecordValue entry;
    entry.endMinute = endMinute;
    entry.value = value * factor;
    entry.line = lines.number;
    record.values.push_back(entry);
    ++record.rows;
  }
  if (!haveHeader) Stop(label + ": the file is empty; a header line is expected.");
  FinishRecord(record, false, [&](std::int64_t end) {
    const std::int64_t distance = end - startMinute;
    return distance % 60 == 0 ? "hour " + std::to_string(distance / 60) : MinuteStamp(end) + " UTC";
  });
  // Hourly by its layout, however far apart its rows are.
  record.step = RecordStep::Hourly;
  record.stepMinutes = 60;
  return record;
}

}  // namespace runoff
