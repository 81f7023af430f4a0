// A discharge record of a gauge as the agencies ship it, read whole and put on one
// clock: every value stands for the step that ends at its stamp, and stamps are
// minutes since 1970-01-01 00:00 UTC. Three layouts, told from the content:
//
// - GRDC station files: "# Key: value" header lines (station, river, position in
//   decimal degrees, catchment area in km2, unit of measure), then
//   "YYYY-MM-DD;hh:mm;value" lines, "--:--" for daily means; Latin-1 or UTF-8. Older
//   files carry "Original;Calculated;Flag" columns: Original (the data as provided)
//   is read, or Calculated (GRDC's own) when Original holds no value at all.
// - USGS NWIS RDB: tab-separated, "#" comments, a header line of column names, the
//   column-format line, then rows of agency_cd, site_no, datetime, tz_cd (absent in
//   daily-value files) and the value and qualifier columns of parameter 00060
//   (discharge, ft3/s); a word in place of the value (Ice, Eqp, Dis, ...) is missing.
// - CSV: a header line, then the hour (1 = the run's first), a time stamp of the end
//   of the hour (YYYY-MM-DD HH:MM, ISO 8601 with 'T' and "Z" or "+hh:mm", or
//   DD.MM.YYYY HH:MM), a date and a time in two fields, or a date alone (daily
//   means), then the value; ',', ';' or a tab between fields, decimal commas with
//   ';' and tabs.
//
// Facts a reader must not miss:
// - Stamps without a zone of their own are read on the record's clock
//   (stamp_clock.h): the zone of the USGS row (tz_cd), else --observed-timezone,
//   else --observed-utc-offset, else UTC. A daily value's stamp is the local
//   midnight that ends its day, its length 23 or 25 hours across a clock change.
// - Missing values (empty, NaN, a word, any negative such as GRDC's -999) are NaN;
//   values are converted to m3/s on reading.
// - Anything that cannot be read stops the reading with the file and line named.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "civil_date.h"

namespace runoff {

enum class GaugeFormat { Detect, Grdc, Usgs, Csv };

// How a record is stepped: values for whole hours (or single points on full hours),
// steps shorter than an hour, or daily means.
enum class RecordStep { Hourly, SubHourly, Daily };

struct GaugeStation {
  std::string number;   // GRDC-No. or USGS site number; empty when unknown
  std::string name;     // UTF-8
  std::string river;
  bool hasPosition = false;
  double latitude = 0;  // degrees
  double longitude = 0;
  double areaKm2 = 0;   // the stated catchment area; NaN when not stated
};

struct RecordValue {
  std::int64_t endMinute = 0;  // UTC minutes since 1970 of the end of the value's step
  double value = 0;            // m3/s; NaN when missing
  std::int64_t line = 0;       // in the file, from 1
  bool provisional = false;    // USGS qualifier P
  int dayMinutes = 1440;       // daily values: the day's length (1380 or 1500 across a clock change)
};

struct GaugeRecord {
  GaugeFormat format = GaugeFormat::Csv;
  std::string label;         // the file, in messages
  GaugeStation station;
  RecordStep step = RecordStep::Hourly;
  int stepMinutes = 60;      // the shortest distance between stamps (1440 for daily)
  std::string column;        // the header of the values read
  std::string unit;          // the unit the values were converted from
  std::string zone;          // how stamps were read: "UTC+01:00", "Europe/Luxembourg",
                             // "tz_cd", "run hours", "own offsets"
  std::vector<RecordValue> values;  // in the order of their stamps, no stamp twice
  std::int64_t rows = 0;     // data rows read
  std::vector<std::string> warnings;  // what the reader could read but not be sure of
};

struct GaugeReadOptions {
  GaugeFormat format = GaugeFormat::Detect;
  std::string column;        // the value column by name; empty: the format's own
  std::string unit;          // empty: the file's, else m3/s (USGS: ft3/s)
  std::optional<int> utcOffsetMinutes;  // of stamps that carry no zone
  std::string timeZone;      // the same as a zone of the zone database; empty: none
};

// "grdc", "usgs" or "csv"; false on any other name.
bool ReadGaugeFormat(const std::string& name, GaugeFormat& format);
const char* GaugeFormatName(GaugeFormat format);
// "+HH:MM" or "-HH:MM" (up to 14 hours) in minutes; false on anything else.
bool ReadUtcOffset(const std::string& text, int& minutes);
// "UTC+HH:MM".
std::string UtcOffsetText(int minutes);

// The layout of a text: GRDC by its "# GRDC" header, USGS by a first non-comment
// line that starts with agency_cd, else CSV.
GaugeFormat DetectGaugeFormat(std::string_view text);

// Reads a record; runStart dates the hour numbers of a CSV file.
GaugeRecord ParseGaugeRecord(std::string_view text, const std::string& label,
                             const GaugeReadOptions& options, const CivilDate& runStart);
// The same from a file; stops when it cannot be read.
GaugeRecord ReadGaugeRecord(const std::string& path, const GaugeReadOptions& options,
                            const CivilDate& runStart);

}  // namespace runoff
