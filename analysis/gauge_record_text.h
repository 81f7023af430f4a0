// The pieces the three gauge record readers share: lines with their numbers (CR LF
// or LF), fields, strict numbers, stamps on the minute clock, the unit of a record,
// and the last checks of a record read (order, stamps given twice, its step).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gauge_record.h"

namespace runoff {

// The lines of a text, numbered from 1, without their line ends.
struct TextLines {
  std::string_view text;
  std::size_t from = 0;
  std::int64_t number = 0;
  bool Next(std::string_view& line);
};

std::string_view TrimBlanks(std::string_view text);
std::vector<std::string_view> SplitOn(std::string_view line, char separator);
// A field in single quotes for a message.
std::string Quoted(std::string_view field);
[[noreturn]] void StopAtLine(const std::string& label, std::int64_t line, const std::string& what);

// The whole field as a finite number ("1,5" with decimalComma); false otherwise.
bool ReadNumber(std::string_view field, bool decimalComma, double& value);

// "YYYY-MM-DD" (dateOnly) or "YYYY-MM-DD HH:MM" ('T' for the blank, ":00" may
// follow, HH up to 24) as minutes since 1970 on the stamp's own clock; false when
// the text is no such stamp.
bool ParseStampMinutes(std::string_view text, bool& dateOnly, std::int64_t& minutes);
// A CSV stamp: "YYYY-MM-DD" or "DD.MM.YYYY" alone (dateOnly), or with a time
// "HH:MM" or "HH:MM:SS" (seconds 00, HH up to 24:00) after a blank, or after 'T' in
// ISO 8601, where "Z" or "+hh:mm" / "-hh:mm" may follow as the stamp's own offset.
struct RecordStamp {
  std::int64_t localMinutes = 0;     // since 1970 on the stamp's own clock
  bool dateOnly = false;
  std::optional<int> offsetMinutes;  // the stamp's own offset from UTC
};
bool ParseRecordStamp(std::string_view text, RecordStamp& stamp);
// "HH:MM" or "HH:MM:SS" (seconds 00, up to 24:00) in minutes of the day.
bool ParseTimeOfDay(std::string_view text, int& minutes);

// Minutes since 1970 of 00:00 of a date.
std::int64_t MidnightMinutes(const CivilDate& date);
// "YYYY-MM-DD HH:MM" of minutes since 1970.
std::string MinuteStamp(std::int64_t minutes);

// Text in Latin-1 turned into UTF-8; UTF-8 kept as it is.
std::string TextAsUtf8(std::string_view text);

// The factor that turns values in unit into m3/s; stops naming the file (and the
// line the unit was read from, when it came from the file) when the unit is unknown
// or no discharge.
double FactorToCubicMetres(const std::string& unit, const std::string& label, std::int64_t line = 0);

// Puts the values in the order of their stamps, stops at a stamp given twice
// (stampText names it in the message), and sets the record's step from the
// shortest distance between stamps.
void FinishRecord(GaugeRecord& record, bool daily,
                  const std::function<std::string(std::int64_t endMinute)>& stampText);

GaugeRecord ParseGrdcRecord(std::string_view text, const std::string& label,
                            const GaugeReadOptions& options);
GaugeRecord ParseUsgsRecord(std::string_view text, const std::string& label,
                            const GaugeReadOptions& options);
GaugeRecord ParseCsvRecord(std::string_view text, const std::string& label,
                           const GaugeReadOptions& options, const CivilDate& runStart);

}  // namespace runoff
