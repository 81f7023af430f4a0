// GRDC station files: "# Key: value" header lines, then a line of column names
// ("YYYY-MM-DD;hh:mm; Value", in older files "YYYY-MM-DD;hh:mm; Original; Calculated;
// Flag"), then one line per value. Daily means carry "--:--" for the time; sub-daily
// values are taken, as the CSV's, to end at their stamp. Of the older files'
// columns, Original (the data as provided) is read unless it holds no value at all:
// then Calculated, GRDC's own, which such files often hold alone.
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "gauge_record_text.h"
#include "stamp_clock.h"
#include "stop.h"

namespace runoff {

namespace {

// Stands for "no value" in both columns. NaN stays NaN when multiplied by the unit factor, so the
// search for gaps at the end of the parse can run on converted values.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The unit as GRDC writes it ("m³/s" in Latin-1 or UTF-8) in plain letters.
std::string PlainUnit(std::string_view text) {
  std::string unit;
  for (std::size_t k = 0; k < text.size(); ++k) {
    const unsigned char c = static_cast<unsigned char>(text[k]);
    // C2 B3 is the UTF-8 pair, a lone B3 the Latin-1 byte. The pair is consumed whole: without the
    // extra step B3 would match again on the next pass and "m³/s" would become "m33/s". A C2
    // followed by neither B3 nor B2 is kept.
    if (c == 0xC2 && k + 1 < text.size() && static_cast<unsigned char>(text[k + 1]) == 0xB3) {
      unit += '3';
      ++k;
    } else if (c == 0xB3) {
      unit += '3';
    } else if (c == 0xC2 && k + 1 < text.size() && static_cast<unsigned char>(text[k + 1]) == 0xB2) {
      unit += '2';
      ++k;
    } else if (c == 0xB2) {
      unit += '2';
    } else {
      unit += static_cast<char>(c);
    }
  }
  return unit;
}

bool HeaderNumber(std::string_view text, double& value) {
  return ReadNumber(TrimBlanks(text), false, value);
}

// Gathers the header lines until the column names come. The two flags are kept apart because a
// position counts only when both coordinates were read, and unitLine lets a message about the unit
// point to its line.
struct GrdcHeader {
  GaugeStation station;
  std::string unit;
  std::int64_t unitLine = 0;
  bool haveLatitude = false, haveLongitude = false;
};

// The line must begin with '#', which the caller has checked. The first colon splits key from
// value, so a value may hold colons of its own; a line without one is passed over, and a key given
// twice keeps the later value.
void TakeHeaderLine(std::string_view line, std::int64_t number, GrdcHeader& header) {
  line.remove_prefix(1);  // '#'
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return;
  const std::string_view key = TrimBlanks(line.substr(0, colon));
  const std::string_view value = TrimBlanks(line.substr(colon + 1));
  GaugeStation& station = header.station;
  if (key == "GRDC-No.") {
    station.number = TextAsUtf8(value);
  } else if (key == "River") {
    station.river = TextAsUtf8(value);
  } else if (key == "Station") {
    station.name = TextAsUtf8(value);
  } else if (key == "Latitude (DD)") {
    header.haveLatitude = HeaderNumber(value, station.latitude);
  } else if (key == "Longitude (DD)") {
    header.haveLongitude = HeaderNumber(value, station.longitude);
  } else if (key.rfind("Catchment area", 0) == 0) {
    // "km²" in either encoding; GRDC writes -999 for an area it does not know.
    if (!HeaderNumber(value, station.areaKm2) || !(station.areaKm2 > 0)) station.areaKm2 = kNaN;
  } else if (key == "Unit of measure") {
    header.unit = PlainUnit(value);
    header.unitLine = number;
  }
}

}  // namespace

// Works in one pass: header lines fill the station and unit, the line of column names fixes the
// fields and the factor, and the rows after it are converted as they are read. The choice between
// Original and Calculated waits until the last row, because it depends on the whole column.
GaugeRecord ParseGrdcRecord(std::string_view text, const std::string& label,
                            const GaugeReadOptions& options) {
  GaugeRecord record;
  record.format = GaugeFormat::Grdc;
  record.label = label;
  const int offset = options.utcOffsetMinutes.value_or(0);
  const StampClock clock = MakeStampClock(options);
  record.zone = ClockText(clock);
  GrdcHeader header;
  header.station.areaKm2 = kNaN;
  std::size_t valueField = 2;
  // Older files: Original in valueField, Calculated here, read when Original is empty.
  std::size_t calculatedField = 0;
  // Runs parallel to record.values, one entry per row, so index k means the same row in both.
  std::vector<double> calculated;
  std::optional<std::int64_t> previous;  // the instant of the line before
  bool haveNames = false, daily = false, sawValue = false;
  double factor = 1;
  TextLines lines{text};
  std::string_view line;
  while (lines.Next(line)) {
    if (!line.empty() && line[0] == '#') {
      // Once the column names are read, the unit factor is settled, so later '#' lines are skipped
      // without being read.
      if (!haveNames) TakeHeaderLine(line, lines.number, header);
      continue;
    }
    if (TrimBlanks(line).empty()) continue;
    const std::vector<std::string_view> fields = SplitOn(line, ';');
    if (!haveNames) {
      if (TrimBlanks(fields[0]) != "YYYY-MM-DD") {
        StopAtLine(label, lines.number, "the line of column names 'YYYY-MM-DD;hh:mm;...' is expected.");
      }
      haveNames = true;
      if (!options.column.empty()) {
        // Zero serves as "not found": fields 0 and 1 are the date and the time, so the search
        // starts at 2 and the first match ends it.
        valueField = 0;
        for (std::size_t k = 2; k < fields.size() && valueField == 0; ++k) {
          if (TrimBlanks(fields[k]) == options.column) valueField = k;
        }
        if (valueField == 0) StopAtLine(label, lines.number, "no column is named '" + options.column + "'.");
      } else if (fields.size() < 3) {
        StopAtLine(label, lines.number, "the line of column names names fewer than three columns.");
      } else if (TrimBlanks(fields[2]) == "Original") {
        for (std::size_t k = 3; k < fields.size() && calculatedField == 0; ++k) {
          if (TrimBlanks(fields[k]) == "Calculated") calculatedField = k;
        }
      }
      record.column = std::string(TrimBlanks(fields[valueField]));
      // The unit in the options goes before the header's, and m3/s is taken when neither is given.
      // Only a unit from the file passes its line number on to the message.
      const bool fileUnit = options.unit.empty() && !header.unit.empty();
      record.unit = !options.unit.empty() ? options.unit : fileUnit ? header.unit : "m3/s";
      factor = FactorToCubicMetres(record.unit, label, fileUnit ? header.unitLine : 0);
      continue;
    }
    // valueField is at least 2, so this check also covers the reads of fields 0 and 1 below.
    if (fields.size() <= valueField) {
      StopAtLine(label, lines.number, "the line has " + std::to_string(fields.size()) +
                                          " fields; the value is field " +
                                          std::to_string(valueField + 1) + ".");
    }
    const std::string_view date = TrimBlanks(fields[0]);
    const std::string_view time = TrimBlanks(fields[1]);
    const bool dayValue = time == "--:--";
    std::string stamp(date);
    if (!dayValue) stamp.append(" ").append(time);
    bool dateOnly = false;
    std::int64_t minutes = 0;
    if (!ParseStampMinutes(stamp, dateOnly, minutes)) {
      StopAtLine(label, lines.number, Quoted(stamp) + " is no date YYYY-MM-DD with a time hh:mm or --:--.");
    }
    // Daily means and values with times of day cannot share a record, since FinishRecord gives it
    // a single step. The first row sets the kind, and sawValue keeps that row from being compared
    // with the initial false.
    if (sawValue && dayValue != daily) {
      StopAtLine(label, lines.number, dayValue ? "a daily mean among values with times of day."
                                               : "a time of day among daily means.");
    }
    daily = dayValue;
    sawValue = true;
    const std::string_view field = TrimBlanks(fields[valueField]);
    double value = kNaN;
    if (!field.empty() && !ReadNumber(field, false, value)) {
      StopAtLine(label, lines.number, Quoted(field) + " is not a discharge.");
    }
    if (value < 0) value = kNaN;  // -999.000 and any other negative
    if (calculatedField > 0) {
      double other = kNaN;
      const std::string_view text = fields.size() > calculatedField ? TrimBlanks(fields[calculatedField]) : "";
      if (!text.empty() && !ReadNumber(text, false, other)) {
        StopAtLine(label, lines.number, Quoted(text) + " is not a discharge (column Calculated).");
      }
      // Pushed for each row, gaps included, or the indices would no longer match record.values.
      calculated.push_back(other < 0 ? kNaN : other * factor);
    }
    RecordValue entry;
    if (dayValue) {
      // Both midnights are converted and subtracted instead of assuming 1440 minutes, so a day of
      // 23 hours on the clock would give 1380.
      const std::int64_t begin = MidnightInstant(clock, minutes);
      entry.endMinute = MidnightInstant(clock, minutes + 1440);
      entry.dayMinutes = static_cast<int>(entry.endMinute - begin);
    } else {
      // previous still holds the preceding row's instant during this call and is empty for the
      // first row.
      entry.endMinute = RowInstant(clock, minutes, previous, label, lines.number);
      previous = entry.endMinute;
    }
    entry.value = value * factor;
    entry.line = lines.number;
    record.values.push_back(entry);
    ++record.rows;
  }
  if (!haveNames) Stop(label + ": no line of column names 'YYYY-MM-DD;hh:mm;...' and no values.");
  header.station.hasPosition = header.haveLatitude && header.haveLongitude;
  record.station = header.station;
  const auto holds = [](double v) { return !std::isnan(v); };
  // Calculated replaces Original only as a whole: a single value in Original keeps that column,
  // gaps and all. With no rows none_of is true but any_of false, so nothing changes.
  if (calculatedField > 0 && std::none_of(record.values.begin(), record.values.end(),
                                          [&](const RecordValue& v) { return holds(v.value); }) &&
      std::any_of(calculated.begin(), calculated.end(), holds)) {
    // Must come before FinishRecord, which sorts record.values and would break the match by index.
    for (std::size_t k = 0; k < record.values.size(); ++k) record.values[k].value = calculated[k];
    record.column = "Calculated";
  }
  const bool zoned = !clock.zoneName.empty();
  // With a named zone the fixed offset does not apply, so the stamp is given in UTC. Otherwise the
  // offset is put back: for a day ending 2020-01-01 23:00 UTC and an offset of 60, adding 60 and
  // taking off 1440 gives 2020-01-01 00:00, and the first ten characters name the day.
  FinishRecord(record, daily, [&](std::int64_t end) {
    if (zoned) return (daily ? "the day ending " : "") + MinuteStamp(end) + " UTC";
    return daily ? "the day " + MinuteStamp(end - 1440 + offset).substr(0, 10)
                 : MinuteStamp(end + offset);
  });
  return record;
}

}  // namespace runoff
