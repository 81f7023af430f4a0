/*
 * Turns CF time axes into UTC seconds, stamps into intervals, and both into text. CfTimeStamps
 * converts the values through UDUNITS; IntervalsOfStamps finds one step length from sorted stamps
 * and has IntervalOfStamp place each interval. The date functions rest on DayStart, which rounds
 * down to 00 UTC before 1970 as well. Input that cannot be read as times or steps stops with the
 * caller's context in front of the message.
 */
#include "rain_time.h"

#include <algorithm>
#include <chrono>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <date/julian.h>
#include <map>

#include "stop.h"
#include "units.h"

namespace runoff {

namespace {

// 1582-10-15 00:00 UTC: from here on the mixed Julian/Gregorian calendar of UDUNITS
// and the proleptic Gregorian one agree.
constexpr UtcSeconds kGregorianStart = -12219292800;

std::string Lower(std::string_view text) {
  std::string lower(text);
  // The cast matters because std::tolower is undefined for negative char values, which bytes
  // beyond ASCII can be.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

[[noreturn]] void StopAbout(std::string_view context, const std::string& problem) {
  std::string message(context);
  message += ": ";
  message += problem;
  Stop(message);
}

}  // namespace

std::vector<UtcSeconds> CfTimeStamps(const std::vector<double>& values, std::string_view units,
                                     std::string_view calendar, std::string_view context) {
  const std::string name = Lower(calendar);
  const bool julian = name == "julian";
  if (!name.empty() && name != "standard" && name != "gregorian" && name != "proleptic_gregorian" && !julian) {
    StopAbout(context, "the time axis has the calendar \"" + std::string(calendar) +
                           "\"; only standard, gregorian, proleptic_gregorian and julian are read");
  }
  if (Lower(units).find(" since ") == std::string::npos) {
    StopAbout(context, "the time axis has the units \"" + std::string(units) +
                           "\", not a time since a date (such as \"hours since 1900-01-01\")");
  }
  const UnitConversion conversion =
      FindUnitConverter(units, "seconds since 1970-01-01 00:00:00 UTC");
  if (!conversion.converter) {
    StopAbout(context, "the time axis units \"" + std::string(units) +
                           "\" are not understood (" + conversion.problem + ")");
  }
  // UDUNITS reads the reference date in the Gregorian calendar (from 1582-10-15);
  // in the julian calendar the same written date is a later instant.
  UtcSeconds julianShift = 0;
  if (julian) {
    // Converting 0 gives the instant of the reference date itself.
    const UtcSeconds reference = static_cast<UtcSeconds>(std::llround(ConvertValue(*conversion.converter, 0.0)));
    // For an earlier reference the shift stays 0, because UDUNITS already reads such dates in the
    // Julian calendar.
    if (reference >= kGregorianStart) {
      const CivilDate written = DateOf(reference);
      const julian::year_month_day julianDate{julian::year{written.year},
                                              julian::month{static_cast<unsigned>(written.month)},
                                              julian::day{static_cast<unsigned>(written.day)}};
      const julian::sys_days days = julianDate;
      const UtcSeconds day = static_cast<UtcSeconds>(days.time_since_epoch().count()) * kSecondsPerDay;
      // Both sides are day starts, so the shift is whole days and the time of day stays in the
      // converted values. For a reference of 1970-01-01, the Julian date is 14 January in the
      // Gregorian calendar: 13 days, or 1,123,200 seconds.
      julianShift = day - DayStart(reference);
    }
  }
  std::vector<UtcSeconds> stamps;
  stamps.reserve(values.size());
  for (double value : values) {
    const double seconds = ConvertValue(*conversion.converter, value);
    // The limit keeps llround within its range and catches huge fill values; NaN and infinities
    // fail the first test.
    if (!std::isfinite(seconds) || std::abs(seconds) > 1e15) {
      StopAbout(context, "the time axis holds a value that is no time (" + std::to_string(value) + ")");
    }
    const UtcSeconds stamp = static_cast<UtcSeconds>(std::llround(seconds)) + julianShift;
    if (stamp < kGregorianStart && !julian) {
      StopAbout(context, "the time axis reaches before 1582-10-15, where the calendars differ");
    }
    stamps.push_back(stamp);
  }
  return stamps;
}

TimeInterval IntervalOfStamp(UtcSeconds stamp, UtcSeconds step, StampMark mark) {
  // A daily step is the whole UTC day that holds the stamp, whatever the mark: stamps at 00:00 and
  // at 12:00 on 5 March both give 5 March 00:00 to 6 March 00:00.
  if (step == kSecondsPerDay) {
    const UtcSeconds day = DayStart(stamp);
    return {day, day + kSecondsPerDay};
  }
  if (mark == StampMark::Start) return {stamp, stamp + step};
  // An hourly stamp of 06:00 that marks the end covers 05:00 to 06:00.
  return {stamp - step, stamp};
}

std::vector<TimeInterval> IntervalsOfStamps(const std::vector<UtcSeconds>& sortedStamps,
                                            std::string_view context) {
  std::map<UtcSeconds, int> distances;
  for (std::size_t i = 1; i < sortedStamps.size(); ++i) {
    const UtcSeconds distance = sortedStamps[i] - sortedStamps[i - 1];
    // Equal stamps, as when two files share a time, give distance 0 and have no say in the step.
    // The input must be sorted, or negative distances would be dropped here too.
    if (distance > 0) ++distances[distance];
  }
  // Several stamps that are all equal end here as well.
  if (distances.empty()) {
    StopAbout(context, "a single time stamp without bounds (time_bnds) gives no step length");
  }
  // The most common distance; on a tie the shorter, so that a gap never sets the step.
  UtcSeconds step = 0;
  int count = 0;
  for (const auto& [distance, times] : distances) {
    // The map runs from the shortest distance up, so the strict comparison settles ties: 3600 and
    // 10800 seen once each give 3600.
    if (times > count) {
      step = distance;
      count = times;
    }
  }
  if (step > kSecondsPerDay) {
    StopAbout(context, "time steps of " + std::to_string(step / kSecondsPerHour) +
                           " hours are longer than a day");
  }
  std::vector<TimeInterval> intervals;
  intervals.reserve(sortedStamps.size());
  for (UtcSeconds stamp : sortedStamps) intervals.push_back(IntervalOfStamp(stamp, step));
  return intervals;
}

UtcSeconds DayStart(UtcSeconds t) {
  UtcSeconds days = t / kSecondsPerDay;
  // Division truncates toward zero, so times before 1970 need one day less: t = -1 gives 0, then
  // -1, and so -86400. An exact midnight has remainder 0 and stays.
  if (t % kSecondsPerDay < 0) --days;
  return days * kSecondsPerDay;
}

UtcSeconds DayStartOf(const CivilDate& date) {
  using namespace std::chrono;
  const sys_days days = year_month_day{year{date.year}, month{static_cast<unsigned>(date.month)},
                                       day{static_cast<unsigned>(date.day)}};
  return static_cast<UtcSeconds>(days.time_since_epoch().count()) * kSecondsPerDay;
}

CivilDate DateOf(UtcSeconds t) {
  using namespace std::chrono;
  // Going through DayStart makes the division exact, so t = -1 is day -1, 1969-12-31.
  const year_month_day ymd{sys_days{days{DayStart(t) / kSecondsPerDay}}};
  return {static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
          static_cast<int>(static_cast<unsigned>(ymd.day()))};
}

std::string FormatUtc(UtcSeconds t) {
  const UtcSeconds inDay = t - DayStart(t);
  char text[16];
  // Seconds are cut off, not rounded: 05:29:59 prints as 05:29.
  std::snprintf(text, sizeof text, " %02d:%02d", static_cast<int>(inDay / 3600),
                static_cast<int>(inDay % 3600 / 60));
  return FormatDate(DateOf(t)) + text;
}

std::string FormatUtcRange(UtcSeconds start, UtcSeconds end) {
  const std::string to = FormatUtc(end);
  const bool sameDay = DayStart(start) == DayStart(end);
  // Position 11 is where the time begins after a ten-character date and a space. An end at
  // midnight belongs to the next day, so 23:00 to 00:00 shows both dates.
  return FormatUtc(start) + " to " + (sameDay ? to.substr(11) : to) + " UTC";
}

}  // namespace runoff
