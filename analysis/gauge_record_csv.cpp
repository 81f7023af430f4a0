// CSV records: a header line, then one row per hour or per day. A row begins with
// its time: the hour (1 = the run's first hour), a stamp of the end of the hour
// (YYYY-MM-DD HH:MM, ISO 8601 such as 2020-07-01T03:00+02:00, or DD.MM.YYYY HH:MM),
// a date and a time of day in two fields (told from the first row), or a date alone
// for a daily mean. The value is the field after the time or the field whose header
// is the column asked for. Fields are separated by tabs when the header holds one,
// else by semicolons when it holds one, else by commas; with tabs and semicolons a
// decimal comma reads as a point. Blanks around fields and double quotes around a
// whole field are dropped.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

#include "gauge_record_text.h"
#include "stamp_clock.h"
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

namespace {

enum class RowTime { Hour, Stamp, Day };

// The time a row begins with, as minutes on its own clock.
struct CsvTime {
  RowTime kind = RowTime::Hour;
  std::int64_t hour = 0;  // Hour
  RecordStamp stamp;      // Stamp and Day
};

bool ReadWholeNumber(std::string_view text, std::int64_t& number) {
  const auto read = std::from_chars(text.data(), text.data() + text.size(), number);
  return !text.empty() && read.ec == std::errc{} && read.ptr == text.data() + text.size();
}

// Whether a row's first two fields are a date and a time of day.
bool DateAndTime(const std::vector<std::string_view>& fields) {
  RecordStamp date;
  int minutes = 0;
  return fields.size() >= 3 && ParseRecordStamp(fields[0], date) && date.dateOnly &&
         ParseTimeOfDay(fields[1], minutes);
}


CsvTime ReadRowTime(const std::vector<std::string_view>& fields, bool splitTime,
                    const std::string& label, std::int64_t line) {
  CsvTime time;
  const std::string_view when = fields[0];
  if (splitTime) {
    int minutes = 0;
    if (!ParseRecordStamp(when, time.stamp) || !time.stamp.dateOnly) {
      StopAtLine(label, line, Quoted(when).append(" is no date (YYYY-MM-DD or DD.MM.YYYY) before the time of day."));
    }
    if (!ParseTimeOfDay(fields[1], minutes)) {
      StopAtLine(label, line, Quoted(fields[1]).append(" is no time of day HH:MM."));
    }
    time.kind = RowTime::Stamp;
    time.stamp.dateOnly = false;
    time.stamp.localMinutes += minutes;
  } else if (ReadWholeNumber(when, time.hour)) {
    // An hour whose minutes would overflow lies outside the run all the same: held
    // at a distance no run reaches, the row is skipped and counted as any other.
    constexpr std::int64_t kFarHours = std::int64_t{1} << 40;
    time.hour = std::clamp(time.hour, -kFarHours, kFarHours);
    return time;
  } else if (ParseRecordStamp(when, time.stamp)) {
    time.kind = time.stamp.dateOnly ? RowTime::Day : RowTime::Stamp;
  } else {
    StopAtLine(label, line, Quoted(when).append(" is no hour number, time stamp (YYYY-MM-DD HH:MM, "
                                                "YYYY-MM-DDTHH:MM with Z or +hh:mm, DD.MM.YYYY HH:MM) "
                                                "or date alone (daily means)."));
  }
  if (time.kind == RowTime::Stamp && time.stamp.localMinutes % 60 != 0) {
    StopAtLine(label, line, Quoted(when).append(" is no full hour; a CSV record holds hourly values."));
  }
  return time;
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
  const StampClock clock = MakeStampClock(options);
  const bool clockGiven = options.utcOffsetMinutes.has_value() || !options.timeZone.empty();
  const std::int64_t startMinute = MidnightMinutes(runStart);
  char separator = ',';
  std::vector<std::string_view> names;
  std::size_t valueField = 0;
  bool haveHeader = false, haveLayout = false, splitTime = false;
  bool sawHours = false, sawStamps = false, sawDays = false, sawOwnOffsets = false, sawClock = false;
  std::optional<std::int64_t> previous;  // the instant of the row before, for the repeated hour
  TextLines lines{text};
  std::string_view line;
  while (lines.Next(line)) {
    if (!haveHeader) {
      if (lines.number == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0) line.remove_prefix(3);  // BOM
      separator = line.find('\t') != std::string_view::npos  ? '\t'
                  : line.find(';') != std::string_view::npos ? ';'
                                                              : ',';
      names = CsvFields(line, separator);
      haveHeader = true;
      if (options.column.empty() && names.size() < 2) {
        StopAtLine(label, lines.number, "the header names fewer than two columns.");
      }
      continue;
    }
    if (TrimBlanks(line).empty()) continue;
    const std::vector<std::string_view> fields = CsvFields(line, separator);
    if (!haveLayout) {
      // The first row tells whether the date and the time of day are fields of their own.
      haveLayout = true;
      splitTime = DateAndTime(fields);
      const std::size_t timeFields = splitTime ? 2 : 1;
      if (options.column.empty()) {
        valueField = timeFields;
        if (names.size() <= valueField) {
          StopAtLine(label, 1, "the header names " + std::to_string(names.size()) +
                                   " columns; the discharge is column " + std::to_string(valueField + 1) + ".");
        }
      } else {
        for (std::size_t k = timeFields; k < names.size() && valueField == 0; ++k) {
          if (names[k] == options.column) valueField = k;
        }
        if (valueField == 0) StopAtLine(label, 1, "no column is named '" + options.column + "'.");
      }
      record.column = std::string(names[valueField]);
    }
    if (fields.size() <= valueField) {
      StopAtLine(label, lines.number, "the row has " + std::to_string(fields.size()) +
                                          " fields; the discharge is field " +
                                          std::to_string(valueField + 1) + ".");
    }
    const CsvTime time = ReadRowTime(fields, splitTime, label, lines.number);
    RecordValue entry;
    if (time.kind == RowTime::Hour) {
      entry.endMinute = startMinute + time.hour * 60;
      sawHours = true;
    } else if (time.kind == RowTime::Stamp && time.stamp.offsetMinutes) {
      if (clockGiven) {
        StopAtLine(label, lines.number, Quoted(fields[0]).append(" gives its own offset from UTC; "
                                                                 "--observed-utc-offset and "
                                                                 "--observed-timezone are for stamps "
                                                                 "without one."));
      }
      entry.endMinute = time.stamp.localMinutes - *time.stamp.offsetMinutes;
      sawStamps = sawOwnOffsets = true;
    } else if (time.kind == RowTime::Stamp) {
      entry.endMinute = RowInstant(clock, time.stamp.localMinutes, previous, label, lines.number);
      sawStamps = sawClock = true;
    } else {
      // The day from its local midnight to the next.
      const std::int64_t begin = MidnightInstant(clock, time.stamp.localMinutes);
      entry.endMinute = MidnightInstant(clock, time.stamp.localMinutes + 1440);
      entry.dayMinutes = static_cast<int>(entry.endMinute - begin);
      sawDays = sawClock = true;
    }
    if (sawDays && (sawHours || sawStamps)) {
      StopAtLine(label, lines.number, time.kind == RowTime::Day ? "a date alone (a daily mean) among hourly values."
                                                                : "an hourly value among daily means (dates alone).");
    }
    if (time.kind == RowTime::Stamp) previous = entry.endMinute;
    const std::string_view field = fields[valueField];
    double value = kNaN;
    if (!field.empty() && !IsNanWord(field) && !ReadNumber(field, separator != ',', value)) {
      StopAtLine(label, lines.number, Quoted(field).append(" is not a discharge in " + record.unit + "."));
    }
    if (value < 0) value = kNaN;
    entry.value = value * factor;
    entry.line = lines.number;
    record.values.push_back(entry);
    ++record.rows;
  }
  if (!haveHeader) Stop(label + ": the file is empty; a header line is expected.");
  if (sawOwnOffsets && !sawClock) {
    record.zone = "own offsets";
  } else if (sawClock) {
    record.zone = ClockText(clock);
  }
  FinishRecord(record, sawDays, [&](std::int64_t end) {
    if (sawDays) return "the day ending " + MinuteStamp(end) + " UTC";
    const std::int64_t distance = end - startMinute;
    return sawHours && distance % 60 == 0 ? "hour " + std::to_string(distance / 60)
                                          : MinuteStamp(end) + " UTC";
  });
  if (!sawDays) {
    // Hourly by its layout, however far apart its rows are.
    record.step = RecordStep::Hourly;
    record.stepMinutes = 60;
  }
  return record;
}

}  // namespace runoff
