// The clock of a gauge record's stamps that carry no zone of their own: UTC, a fixed
// offset from it (--observed-utc-offset), or a time zone of the system's zone
// database (--observed-timezone Europe/Luxembourg: tzdata under /usr/share/zoneinfo,
// read through the date/tz library), whose offset follows daylight-saving time.
// Times are minutes since 1970-01-01 00:00, local or UTC as named.
//
// Facts a reader must not miss:
// - Where the clocks go back (in Europe from 03:00 to 02:00 in October), an hour of
//   local stamps happens twice. A stamp in it is the earlier of its two instants,
//   unless the row before it already lies at or past that instant: then the later.
//   A record in the order of its stamps thus reads across the change as written
//   (02:00, 02:15, ..., 02:45, then 02:00 again an hour later).
// - Where the clocks go forward (from 02:00 to 03:00 in March), an hour of local
//   stamps never happens; a row stamped in it is refused.
// - A local midnight that does not happen (zones that change at 00:00) is the instant
//   of the change; a repeated one the earlier instant.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "gauge_record.h"

namespace runoff {

struct StampClock {
  int offsetMinutes = 0;       // without a zone
  std::string zoneName;        // empty: the fixed offset
  const void* zone = nullptr;  // the zone database's entry of zoneName
};

// Whether this build reads time zones (the date/tz library was found).
bool TimeZonesBuilt();
// Whether the system's zone database knows name; false when TimeZonesBuilt() is.
bool KnownTimeZone(const std::string& name);

// The clock of options: its zone (timeZone), else its offset, else UTC. Stops when
// the build has no zone database or does not know the zone.
StampClock MakeStampClock(const GaugeReadOptions& options);
// "Europe/Luxembourg" or "UTC+01:00".
std::string ClockText(const StampClock& clock);

// The UTC instant of a row's local stamp; previous is the instant of the row before
// (none for the first). Stops naming the file, the line and the stamp for a stamp
// the clocks skip.
std::int64_t RowInstant(const StampClock& clock, std::int64_t localMinutes,
                        const std::optional<std::int64_t>& previous, const std::string& label,
                        std::int64_t line);
// The UTC instant of a local midnight (the start of a record's day).
std::int64_t MidnightInstant(const StampClock& clock, std::int64_t localMinutes);

}  // namespace runoff
