/*
 * Splits station files into lines and fields, turns fields into numbers and minutes, and brings a
 * finished record into order. The line and field helpers return views into the caller's text,
 * which must outlive them. The parsing helpers report bad input by returning false, so that the
 * caller can stop with a message naming the file and line; the unit and closing steps stop by
 * themselves. FinishRecord comes last, when all rows are in, because it needs the whole record to
 * find repeated stamps and the step.
 */
#include "gauge_record_text.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "run_dates.h"
#include "stop.h"
#ifdef RUNOFF_GAUGE_UNITS
#include "units.h"
#endif

namespace runoff {

// A line end at the very end of the text yields no extra empty line, while empty lines in between
// are returned and counted, so number matches what an editor shows. A last line without '\n' sets
// from past the end, and the next call returns false.
bool TextLines::Next(std::string_view& line) {
  if (from >= text.size()) return false;
  std::size_t end = text.find('\n', from);
  if (end == std::string_view::npos) end = text.size();
  line = text.substr(from, end - from);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  from = end + 1;
  ++number;
  return true;
}

std::string_view TrimBlanks(std::string_view text) {
  const char* blanks = " \t\r";
  const std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// Returns at least one field, so callers may read fields[0] unchecked. Empty fields are kept:
// "a;;b" gives three and "a;" gives two, which keeps the positions in step with the column names.
std::vector<std::string_view> SplitOn(std::string_view line, char separator) {
  std::vector<std::string_view> fields;
  std::size_t from = 0;
  while (true) {
    const std::size_t at = line.find(separator, from);
    fields.push_back(line.substr(from, at == std::string_view::npos ? line.npos : at - from));
    if (at == std::string_view::npos) return fields;
    from = at + 1;
  }
}

// Appended, not concatenated: gcc 12 sees a false overflow in "'" + text + "'".
std::string Quoted(std::string_view field) {
  std::string text = "'";
  text.append(field).append("'");
  return text;
}

void StopAtLine(const std::string& label, std::int64_t line, const std::string& what) {
  Stop(label + ": line " + std::to_string(line) + ": " + what);
}

// The value may be overwritten even when false is returned: "12abc" stores 12 and then fails
// because text is left over. Callers must not use it after a failure.
bool ReadNumber(std::string_view field, bool decimalComma, double& value) {
  // Declared outside the block because field becomes a view of it and is read until the return.
  // With decimalComma "1.234,5" turns into "1.234.5", which is refused at the second point, so
  // thousands separators are not misread.
  std::string own;
  if (decimalComma && field.find(',') != std::string_view::npos) {
    own.assign(field);
    std::replace(own.begin(), own.end(), ',', '.');
    field = own;
  }
  // from_chars takes no plus sign; a leading one is dropped as stream extraction does.
  if (field.size() > 1 && field[0] == '+' && field[1] != '-') field.remove_prefix(1);
  if (field.empty()) return false;
  const auto result = std::from_chars(field.data(), field.data() + field.size(), value);
  return result.ec == std::errc{} && result.ptr == field.data() + field.size() &&
         std::isfinite(value);
}

namespace {

// Checks the bounds itself, so callers may try a position before they know the length of the text.
bool TwoDigits(std::string_view text, std::size_t at, int& value) {
  if (at + 2 > text.size()) return false;
  auto digit = [&](std::size_t k) { return text[k] >= '0' && text[k] <= '9'; };
  if (!digit(at) || !digit(at + 1)) return false;
  value = (text[at] - '0') * 10 + (text[at + 1] - '0');
  return true;
}

}  // namespace

// On false, minutes and dateOnly may already have been changed. Seconds are accepted only as 00,
// since the result counts whole minutes.
bool ParseStampMinutes(std::string_view text, bool& dateOnly, std::int64_t& minutes) {
  CivilDate date;
  if (text.size() < 10 || !ParseDate(text.substr(0, 10), date)) return false;
  minutes = MidnightMinutes(date);
  dateOnly = text.size() == 10;
  if (dateOnly) return true;
  int hours = 0, minute = 0, seconds = 0;
  // The order of the tests matters: text[13] is read only after the size is known to be at least
  // 16.
  if ((text[10] != ' ' && text[10] != 'T') || !TwoDigits(text, 11, hours) || text.size() < 16 ||
      text[13] != ':' || !TwoDigits(text, 14, minute)) {
    return false;
  }
  if (text.size() == 19) {
    if (text[16] != ':' || !TwoDigits(text, 17, seconds) || seconds != 0) return false;
  } else if (text.size() != 16) {
    return false;
  }
  // 24:00 adds 1440 and so equals 00:00 of the next date; 24:01 is refused.
  if (hours > 24 || minute > 59 || (hours == 24 && minute != 0)) return false;
  minutes += hours * 60 + minute;
  return true;
}

// Leaves minutes untouched on failure. The length is tested first, so that text[2] and text[5]
// exist when they are read.
bool ParseTimeOfDay(std::string_view text, int& minutes) {
  int hours = 0, minute = 0, seconds = 0;
  if ((text.size() != 5 && text.size() != 8) || !TwoDigits(text, 0, hours) || text[2] != ':' ||
      !TwoDigits(text, 3, minute)) {
    return false;
  }
  if (text.size() == 8 && (text[5] != ':' || !TwoDigits(text, 6, seconds) || seconds != 0)) return false;
  if (hours > 24 || minute > 59 || (hours == 24 && minute != 0)) return false;
  minutes = hours * 60 + minute;
  return true;
}

bool ParseRecordStamp(std::string_view text, RecordStamp& stamp) {
  stamp = RecordStamp{};
  CivilDate date;
  // The points at positions 2 and 5 tell the two date forms apart: "05.03.2020" is rebuilt as
  // "2020-03-05" and checked by the same ParseDate as ISO dates.
  const bool dotted = text.size() >= 10 && text[2] == '.' && text[5] == '.';
  if (dotted) {
    // DD.MM.YYYY, as European agencies write it, read as the ISO date it names.
    std::string iso;
    iso.append(text.substr(6, 4)).append("-").append(text.substr(3, 2)).append("-").append(text.substr(0, 2));
    if (!ParseDate(iso, date)) return false;
  } else if (text.size() < 10 || !ParseDate(text.substr(0, 10), date)) {
    return false;
  }
  stamp.localMinutes = MidnightMinutes(date);
  if (text.size() == 10) {
    stamp.dateOnly = true;
    return true;
  }
  const char between = text[10];
  if (between != ' ' && !(between == 'T' && !dotted)) return false;
  std::string_view time = text.substr(11);
  // An offset is looked for only after 'T'. From "12:30+01:00" the last six characters are cut,
  // leaving "12:30" for ParseTimeOfDay. The offset is stored beside localMinutes and not applied
  // to it.
  if (between == 'T' && !time.empty()) {
    // ISO 8601's own offset: "Z", or "+hh:mm" / "-hh:mm" after the time.
    if (time.back() == 'Z') {
      stamp.offsetMinutes = 0;
      time.remove_suffix(1);
    } else if (time.size() > 6 && (time[time.size() - 6] == '+' || time[time.size() - 6] == '-')) {
      int offset = 0;
      if (!ReadUtcOffset(std::string(time.substr(time.size() - 6)), offset)) return false;
      stamp.offsetMinutes = offset;
      time.remove_suffix(6);
    }
  }
  int minutes = 0;
  if (!ParseTimeOfDay(time, minutes)) return false;
  stamp.localMinutes += minutes;
  return true;
}

std::int64_t MidnightMinutes(const CivilDate& date) { return DayNumber(date) * 1440; }

std::string MinuteStamp(std::int64_t minutes) {
  using namespace std::chrono;
  // Rounds down for times before 1970 too, where plain division would round towards zero. For -1
  // the day is -(1440 / 1440) = -1 and inDay 1439, giving 1969-12-31 23:59.
  const std::int64_t day = minutes >= 0 ? minutes / 1440 : -((-minutes + 1439) / 1440);
  const std::int64_t inDay = minutes - day * 1440;
  const year_month_day ymd{sys_days{days{day}}};
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:%02d", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<int>(inDay / 60), static_cast<int>(inDay % 60));
  return text;
}

std::string TextAsUtf8(std::string_view text) {
  // Valid UTF-8 stays; anything else is taken byte for byte as Latin-1.
  bool utf8 = true;
  for (std::size_t k = 0; k < text.size() && utf8;) {
    const unsigned char c = static_cast<unsigned char>(text[k]);
    // The lead byte gives the length of the sequence; 0 marks a byte that cannot start one. A
    // single misfit makes the whole text count as Latin-1.
    const std::size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (length == 0 || k + length > text.size()) {
      utf8 = false;
      break;
    }
    for (std::size_t j = 1; j < length; ++j) {
      if ((static_cast<unsigned char>(text[k + j]) >> 6) != 2) utf8 = false;
    }
    k += length;
  }
  if (utf8) return std::string(text);
  std::string converted;
  for (char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      converted += ch;
    } else {
      // Each Latin-1 byte from 0x80 up becomes two: 0xFC (ü) gives 0xC0 | 3 = 0xC3 and 0x80 | 0x3C
      // = 0xBC.
      converted += static_cast<char>(0xC0 | (c >> 6));
      converted += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return converted;
}

double FactorToCubicMetres(const std::string& unit, const std::string& label, std::int64_t line) {
  // Returns before any conversion is needed, so m3/s works in builds with and without the units
  // library.
  if (unit == "m3/s") return 1;
  std::string where = label;
  if (line > 0) where += ": line " + std::to_string(line);
  where += ": the unit '" + unit + "'";
#ifdef RUNOFF_GAUGE_UNITS
  return UnitConverterOrStop(unit, "m3/s", where).factor;
#else
  Stop(where + ": this build reads only m3/s (built without UDUNITS-2).");
#endif
}

void FinishRecord(GaugeRecord& record, bool daily,
                  const std::function<std::string(std::int64_t endMinute)>& stampText) {
  std::stable_sort(record.values.begin(), record.values.end(),
                   [](const RecordValue& a, const RecordValue& b) { return a.endMinute < b.endMinute; });
  // Zero means "no distance yet", which is free for this use because a distance of 0 stops the
  // run.
  std::int64_t shortest = 0;
  for (std::size_t k = 1; k < record.values.size(); ++k) {
    const RecordValue& earlier = record.values[k - 1];
    const RecordValue& later = record.values[k];
    const std::int64_t distance = later.endMinute - earlier.endMinute;
    if (distance == 0) {
      const RecordValue& second = later.line > earlier.line ? later : earlier;
      const RecordValue& first = later.line > earlier.line ? earlier : later;
      StopAtLine(record.label, second.line, stampText(second.endMinute) + " was given on line " +
                                                std::to_string(first.line) + " already.");
    }
    if (shortest == 0 || distance < shortest) shortest = distance;
  }
  // Follows the search for repeated stamps, so daily records are checked too; gaps between days do
  // not change their step.
  if (daily) {
    record.step = RecordStep::Daily;
    record.stepMinutes = 1440;
    return;
  }
  // With fewer than two values there is no distance, and an hour is assumed. The cap keeps the
  // cast within int.
  record.stepMinutes = shortest == 0 ? 60 : static_cast<int>(std::min<std::int64_t>(shortest, 1 << 30));
  // 15 minutes divide the hour and give SubHourly; 25 leave a remainder of 10 and stop; 90 count
  // as Hourly with stepMinutes left at 90.
  if (record.stepMinutes >= 60) {
    record.step = RecordStep::Hourly;
  } else if (60 % record.stepMinutes == 0) {
    record.step = RecordStep::SubHourly;
  } else {
    Stop(record.label + ": values " + std::to_string(record.stepMinutes) +
         " minutes apart do not divide the hour.");
  }
}

}  // namespace runoff
