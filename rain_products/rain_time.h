// Time in rain files: instants as whole seconds since 1970-01-01 00:00 UTC, read from
// CF time axes ("hours since 1900-01-01 00:00:00.0", "seconds since 1970-01-01") with
// the unit conversion of UDUNITS-2, and the interval each time step covers.
//
// Facts a reader must not miss:
// - The standard, gregorian and proleptic_gregorian calendars are read; they agree
//   from 1582-10-15 on, so earlier instants are refused rather than guessed. The
//   julian calendar is read as CF defines it: the reference date is a date of the
//   Julian calendar (1970-01-01 julian is 1970-01-14 in the Gregorian calendar) and
//   the time since it is counted in plain seconds.
// - Without bounds, a sub-daily stamp marks the END of its interval (the amount of
//   the hour that ends at the stamp) unless the product's convention or the user
//   says it marks the START (IMERG's half hours), and a daily stamp names the
//   calendar day it covers, whatever its hour. The step length is the most common
//   distance between consecutive stamps of all files together, so that a missing
//   step shows as a gap.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "civil_date.h"

namespace runoff {

using UtcSeconds = std::int64_t;

inline constexpr UtcSeconds kSecondsPerHour = 3600;
inline constexpr UtcSeconds kSecondsPerDay = 86400;

struct TimeInterval {
  UtcSeconds start = 0;  // inclusive
  UtcSeconds end = 0;    // exclusive
};

// CF time values to UTC seconds (rounded to the nearest second). Stops with
// "context: ..." for a unit that is no time since a date, a calendar other than the
// four above, or an instant before 1582-10-15 (outside the julian calendar).
std::vector<UtcSeconds> CfTimeStamps(const std::vector<double>& values, std::string_view units,
                                     std::string_view calendar, std::string_view context);

// The intervals of stamps without bounds (sorted, from every file together), by the
// rules above. Stops with "context: ..." when fewer than two distinct stamps give no
// step length, or the step is longer than a day.
std::vector<TimeInterval> IntervalsOfStamps(const std::vector<UtcSeconds>& sortedStamps,
                                            std::string_view context);
// What a sub-daily stamp without bounds marks.
enum class StampMark { End, Start };

// The interval of one stamp, given the step length found above.
TimeInterval IntervalOfStamp(UtcSeconds stamp, UtcSeconds step, StampMark mark = StampMark::End);

// Start of the UTC day that holds t (t rounded down to a multiple of a day).
UtcSeconds DayStart(UtcSeconds t);
UtcSeconds DayStartOf(const CivilDate& date);
CivilDate DateOf(UtcSeconds t);
// "YYYY-MM-DD hh:mm" in UTC.
std::string FormatUtc(UtcSeconds t);
// "2020-01-01 00:00 to 01:00 UTC", "2020-01-01 23:00 to 2020-01-02 01:00 UTC".
std::string FormatUtcRange(UtcSeconds start, UtcSeconds end);

}  // namespace runoff
