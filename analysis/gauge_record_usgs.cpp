// USGS NWIS RDB files: tab-separated, "#" comments, a header line of column names, the
// column-format line ("5s 15s 20d 6s 14n 10s"), then the rows of one site.
// Instantaneous values carry their local stamp and its zone (tz_cd); daily values a
// date only: the days of the site's local time, which the file does not name, so
// that without --observed-timezone or --observed-utc-offset they are read as days
// of UTC with a warning. Discharge is parameter 00060, in ft3/s; the qualifier P
// marks a provisional value, which is kept and counted.
#include <cctype>
#include <cmath>
#include <limits>
#include <optional>

#include "gauge_record_text.h"
#include "stamp_clock.h"
#include "stop.h"

namespace runoff {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The zones NWIS writes in tz_cd, as offsets from UTC in minutes.
bool ZoneOffset(std::string_view zone, int& minutes) {
  struct Zone {
    const char* name;
    int minutes;
  };
  // Names are matched exactly, case included. An offset is what the zone is ahead of UTC, so
  // callers subtract it from the local time.
  static const Zone kZones[] = {
      {"UTC", 0},       {"GMT", 0},       {"Z", 0},         {"AST", -4 * 60},  {"ADT", -3 * 60},
      {"EST", -5 * 60}, {"EDT", -4 * 60}, {"CST", -6 * 60}, {"CDT", -5 * 60},  {"MST", -7 * 60},
      {"MDT", -6 * 60}, {"PST", -8 * 60}, {"PDT", -7 * 60}, {"AKST", -9 * 60}, {"AKDT", -8 * 60},
      {"HST", -10 * 60}, {"HDT", -9 * 60}, {"SST", -11 * 60}, {"ChST", 10 * 60}};
  for (const Zone& z : kZones) {
    if (zone == z.name) {
      minutes = z.minutes;
      return true;
    }
  }
  return false;
}

// Accepts digits followed by exactly one letter: for "15s" k ends at 2 and the last character is
// the letter. An empty field, "s" and "15" fail.
bool IsFormatField(std::string_view field) {
  std::size_t k = 0;
  while (k < field.size() && std::isdigit(static_cast<unsigned char>(field[k]))) ++k;
  return k > 0 && k + 1 == field.size() && std::isalpha(static_cast<unsigned char>(field[k]));
}

bool EndsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// "<ts>_00060" (instantaneous) or "<ts>_00060_<statistic>" (daily).
bool IsDischargeColumn(std::string_view name) {
  // Digits must stand before the parameter, and after it either nothing or an underscore with five
  // digits. "12345_00060_00003" passes; "12345_00060_cd" does not, which keeps the qualifier
  // columns from being taken for discharge.
  const std::size_t at = name.find("_00060");
  if (at == std::string_view::npos || at == 0) return false;
  for (std::size_t k = 0; k < at; ++k) {
    if (!std::isdigit(static_cast<unsigned char>(name[k]))) return false;
  }
  const std::string_view rest = name.substr(at + 6);
  if (rest.empty()) return true;
  if (rest.size() != 6 || rest[0] != '_') return false;
  for (char c : rest.substr(1)) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// Returns names.size() when the name is absent; callers must compare before using the result as an
// index.
std::size_t FindColumn(const std::vector<std::string_view>& names, std::string_view name) {
  for (std::size_t k = 0; k < names.size(); ++k) {
    if (TrimBlanks(names[k]) == name) return k;
  }
  return names.size();
}

// Splits the qualifier into runs of letters and digits and looks for one that is exactly "P".
// "P:e" counts as provisional; a longer word that merely contains a P does not.
bool Provisional(std::string_view qualifier) {
  std::size_t k = 0;
  while (k < qualifier.size()) {
    while (k < qualifier.size() && !std::isalnum(static_cast<unsigned char>(qualifier[k]))) ++k;
    std::size_t end = k;
    while (end < qualifier.size() && std::isalnum(static_cast<unsigned char>(qualifier[end]))) ++end;
    if (qualifier.substr(k, end - k) == "P") return true;
    k = end;
  }
  return false;
}

// Field positions found once in the header and used for each row. zone and qualifier are valid
// indices only when their flags are set; otherwise they equal the number of columns.
struct UsgsColumns {
  std::size_t site = 0, datetime = 0, zone = 0, value = 0, qualifier = 0;
  std::size_t count = 0;
  bool hasZone = false, hasQualifier = false;
};

// Settles the columns before any row is read. The site and the stamp are required, while the zone
// and the qualifier may be absent.
UsgsColumns ReadHeader(const std::vector<std::string_view>& names, const std::string& label,
                       std::int64_t line, const GaugeReadOptions& options) {
  UsgsColumns columns;
  columns.count = names.size();
  auto need = [&](const char* name) {
    const std::size_t at = FindColumn(names, name);
    if (at == names.size()) StopAtLine(label, line, std::string("no column is named '") + name + "'.");
    return at;
  };
  columns.site = need("site_no");
  columns.datetime = need("datetime");
  columns.zone = FindColumn(names, "tz_cd");
  columns.hasZone = columns.zone < names.size();
  // A column named in the options is taken as it is, without the test for discharge.
  if (!options.column.empty()) {
    columns.value = FindColumn(names, options.column);
    if (columns.value == names.size()) {
      StopAtLine(label, line, "no column is named '" + options.column + "'.");
    }
  } else {
    std::vector<std::size_t> candidates, means;
    for (std::size_t k = 0; k < names.size(); ++k) {
      const std::string_view name = TrimBlanks(names[k]);
      if (!IsDischargeColumn(name)) continue;
      candidates.push_back(k);
      if (EndsWith(name, "_00003")) means.push_back(k);
    }
    // A single discharge column is taken whatever its statistic. Among several, the one ending in
    // _00003 decides: with _00001, _00002 and _00003 the third is read. Two such columns, or none
    // among several, leave the choice to the user.
    if (candidates.size() == 1) {
      columns.value = candidates[0];
    } else if (means.size() == 1) {
      columns.value = means[0];  // the daily mean among other daily statistics
    } else if (candidates.empty()) {
      StopAtLine(label, line, "no column of discharge (parameter 00060); --observed-column names one.");
    } else {
      std::string list;
      for (std::size_t k : candidates) list += (list.empty() ? "" : ", ") + std::string(TrimBlanks(names[k]));
      StopAtLine(label, line, "several columns of discharge (" + list + "); --observed-column chooses one.");
    }
  }
  // The qualifier column carries the value column's name with "_cd" added, so it follows a column
  // chosen in the options as well.
  const std::string qualifierName = std::string(TrimBlanks(names[columns.value])) + "_cd";
  columns.qualifier = FindColumn(names, qualifierName);
  columns.hasQualifier = columns.qualifier < names.size();
  return columns;
}

// The site named in the comments: "#    USGS 01646500 POTOMAC RIVER NEAR ...".
void TakeSiteComment(std::string_view line, GaugeStation& station) {
  // The line must begin with '#', which the caller has checked.
  const std::string_view text = TrimBlanks(line.substr(1));
  // The first comment that fits wins, as a name once set ends the search.
  if (!station.name.empty() || text.rfind("USGS ", 0) != 0) return;
  const std::string_view rest = TrimBlanks(text.substr(5));
  const std::size_t blank = rest.find(' ');
  if (blank == std::string_view::npos) return;
  const std::string_view number = rest.substr(0, blank);
  // Prose that happens to begin with "USGS " is passed over here, because its second word is not
  // all digits.
  for (char c : number) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return;
  }
  station.number = std::string(number);
  station.name = TextAsUtf8(TrimBlanks(rest.substr(blank)));
}

}  // namespace

// Runs through three stages, header, format line and rows, and each line is read according to the
// stage reached. Columns, factor and clock are all set in the header stage, so the rows can rely
// on them.
GaugeRecord ParseUsgsRecord(std::string_view text, const std::string& label,
                            const GaugeReadOptions& options) {
  GaugeRecord record;
  record.format = GaugeFormat::Usgs;
  record.label = label;
  record.station.areaKm2 = kNaN;
  UsgsColumns columns;
  enum { kHeader, kFormat, kRows } stage = kHeader;
  bool daily = false, sawValue = false;
  std::string site;
  double factor = 1;
  StampClock clock;
  std::optional<std::int64_t> previous;  // the instant of the row before
  TextLines lines{text};
  std::string_view line;
  while (lines.Next(line)) {
    if (!line.empty() && line[0] == '#') {
      if (stage == kHeader) TakeSiteComment(line, record.station);
      continue;
    }
    if (TrimBlanks(line).empty()) continue;
    const std::vector<std::string_view> fields = SplitOn(line, '\t');
    if (stage == kHeader) {
      if (TrimBlanks(fields[0]) != "agency_cd") {
        StopAtLine(label, lines.number, "the header line of column names (agency_cd, site_no, ...) is expected.");
      }
      columns = ReadHeader(fields, label, lines.number, options);
      record.column = std::string(TrimBlanks(fields[columns.value]));
      // The unit is ft3/s unless the options name another. It is not read from a line of the file,
      // so FactorToCubicMetres gets no line number.
      record.unit = options.unit.empty() ? "ft3/s" : options.unit;
      factor = FactorToCubicMetres(record.unit, label);
      // Rows with their own zone leave nothing for these options to decide, so a conflict stops
      // the run instead of the option being silently ignored.
      if (columns.hasZone && options.utcOffsetMinutes) {
        Stop("--observed-utc-offset: " + label + " gives the zone of every row (tz_cd).");
      }
      if (columns.hasZone && !options.timeZone.empty()) {
        Stop("--observed-timezone: " + label + " gives the zone of every row (tz_cd).");
      }
      clock = MakeStampClock(options);
      record.zone = columns.hasZone ? "tz_cd" : ClockText(clock);
      stage = kFormat;
      continue;
    }
    if (stage == kFormat) {
      // Each field is checked so that a file without this line stops here. Otherwise its first row
      // of data would be skipped as if it were the format line.
      for (std::string_view field : fields) {
        if (!IsFormatField(TrimBlanks(field))) {
          StopAtLine(label, lines.number, "the column-format line (such as '5s 15s 20d 6s 14n 10s') is expected.");
        }
      }
      stage = kRows;
      continue;
    }
    if (TrimBlanks(fields[0]) == "agency_cd") {
      StopAtLine(label, lines.number, "a second site's header; one site per file is read.");
    }
    // Guards the reads by column below, as every index in use is less than count. Extra fields at
    // the end are allowed.
    if (fields.size() < columns.count) {
      StopAtLine(label, lines.number, "the row has " + std::to_string(fields.size()) +
                                          " fields; the header names " +
                                          std::to_string(columns.count) + ".");
    }
    const std::string_view rowSite = TrimBlanks(fields[columns.site]);
    if (site.empty()) {
      site = std::string(rowSite);
      // The number from the rows replaces the one taken from the comments.
      record.station.number = site;
    } else if (rowSite != site) {
      StopAtLine(label, lines.number, "site " + std::string(rowSite) + " after site " + site +
                                          "; one site per file is read.");
    }
    const std::string_view stamp = TrimBlanks(fields[columns.datetime]);
    bool dateOnly = false;
    std::int64_t minutes = 0;
    if (!ParseStampMinutes(stamp, dateOnly, minutes)) {
      StopAtLine(label, lines.number, Quoted(stamp) + " is no date YYYY-MM-DD or time YYYY-MM-DD hh:mm.");
    }
    // The first row sets whether the record is daily; the record has one step, so a later row of
    // the other kind stops the run.
    if (sawValue && dateOnly != daily) {
      StopAtLine(label, lines.number, dateOnly ? "a daily value among values with times of day."
                                               : "a time of day among daily values.");
    }
    daily = dateOnly;
    sawValue = true;
    // Stays 0 and unused without tz_cd, where the clock from the options converts the stamps.
    int offset = 0;
    if (columns.hasZone) {
      const std::string_view zone = TrimBlanks(fields[columns.zone]);
      if (!ZoneOffset(zone, offset)) {
        StopAtLine(label, lines.number, Quoted(zone) + " is no time zone known here (EST, EDT, CST, ..., UTC).");
      }
    }
    const std::string_view field = TrimBlanks(fields[columns.value]);
    double value = kNaN;
    if (!field.empty() && !ReadNumber(field, false, value)) {
      // A word (Ice, Eqp, Dis, Ssn, ...) stands where the gauge gave no value.
      if (field.find_first_of("0123456789") != std::string_view::npos) {
        StopAtLine(label, lines.number, Quoted(field) + " is not a discharge.");
      }
      // Needed because ReadNumber may have written to value before failing: "inf" is parsed,
      // stored and only then refused as not finite.
      value = kNaN;
    }
    if (value < 0) value = kNaN;
    RecordValue entry;
    if (columns.hasZone) {
      // The row's own zone keeps the repeated hour in autumn apart: 01:30 EDT is 01:30 + 240
      // minutes = 05:30 UTC, and 01:30 EST is 01:30 + 300 = 06:30 UTC. A date alone ends at the
      // next midnight, hence the 1440.
      entry.endMinute = (dateOnly ? minutes + 1440 : minutes) - offset;
    } else if (dateOnly) {
      // The length of the day is the difference of its two midnights, so it need not be 1440 where
      // the clock changes.
      const std::int64_t begin = MidnightInstant(clock, minutes);
      entry.endMinute = MidnightInstant(clock, minutes + 1440);
      entry.dayMinutes = static_cast<int>(entry.endMinute - begin);
    } else {
      // previous is updated only after this call, which therefore sees the instant of the
      // preceding row, or nothing for the first.
      entry.endMinute = RowInstant(clock, minutes, previous, label, lines.number);
      previous = entry.endMinute;
    }
    entry.value = value * factor;
    entry.line = lines.number;
    entry.provisional = columns.hasQualifier && Provisional(fields[columns.qualifier]);
    record.values.push_back(entry);
    ++record.rows;
  }
  // Only a missing header stops here. A file that ends after its header gives a record without
  // values, and FinishRecord then sets a step of 60 minutes.
  if (stage == kHeader) Stop(label + ": no header line of column names (agency_cd, site_no, ...).");
  // Given only when nothing told which days are meant: neither tz_cd nor one of the two options.
  // Without rows daily is still false, so no warning is added.
  if (daily && !columns.hasZone && !options.utcOffsetMinutes && options.timeZone.empty()) {
    record.warnings.push_back(label + ": USGS daily values are days of the site's local time, which "
                                      "the file does not name; they are read as days of UTC. "
                                      "--observed-timezone (such as America/New_York) or "
                                      "--observed-utc-offset gives the site's days.");
  }
  // The instants are in UTC by now, whatever zone the rows carried, so the message about a
  // repeated stamp names them in UTC.
  FinishRecord(record, daily, [&](std::int64_t end) {
    return daily ? "the day ending " + MinuteStamp(end) + " UTC" : MinuteStamp(end) + " UTC";
  });
  return record;
}

}  // namespace runoff
