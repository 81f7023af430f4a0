/*
 * Turns the local minutes of a gauge record's stamps into UTC minutes. MakeStampClock comes first:
 * the zone pointer it sets decides whether ToUtc subtracts a fixed offset or asks the date
 * library. ToUtc only reports that a minute is repeated or skipped; RowInstant settles this with
 * the row before or stops, while MidnightInstant accepts the earlier instant in every case.
 */
#include "stamp_clock.h"

#include <chrono>
#include <stdexcept>

#include "gauge_record_text.h"
#include "stop.h"
#ifdef RUNOFF_TIME_ZONES
#include <date/tz.h>
#endif

namespace runoff {

namespace {

// What a local minute is in UTC: one instant, two (the repeated hour), or none (the
// skipped hour; then the instant the clocks changed).
struct LocalInstants {
  enum Kind { kUnique, kRepeated, kSkipped } kind = kUnique;
  std::int64_t earlier = 0;
  std::int64_t later = 0;
};

LocalInstants ToUtc(const StampClock& clock, std::int64_t localMinutes) {
  LocalInstants instants;
  if (clock.zone == nullptr) {
    // Local time is UTC plus the offset, so the offset is subtracted: 10:00 (minute 600) at
    // UTC+01:00 is 600 - 60 = 540, 09:00 UTC.
    instants.earlier = instants.later = localMinutes - clock.offsetMinutes;
    return instants;
  }
#ifdef RUNOFF_TIME_ZONES
  using std::chrono::minutes;
  const auto* zone = static_cast<const date::time_zone*>(clock.zone);
  const date::local_info info =
      zone->get_info(date::local_seconds{std::chrono::seconds{localMinutes * 60}});
  const auto offset = [](const date::sys_info& sys) {
    // The library gives offsets in seconds; the cast drops what is left over from a whole minute.
    return std::chrono::duration_cast<minutes>(sys.offset).count();
  };
  switch (info.result) {
    case date::local_info::unique:
      instants.earlier = instants.later = localMinutes - offset(info.first);
      break;
    case date::local_info::ambiguous:
      instants.kind = LocalInstants::kRepeated;
      // The offset before the change is the larger one, so it gives the earlier instant: 02:30
      // with offsets of 120 and then 60 minutes is 00:30 UTC, then 01:30 UTC.
      instants.earlier = localMinutes - offset(info.first);
      instants.later = localMinutes - offset(info.second);
      break;
    case date::local_info::nonexistent:
      instants.kind = LocalInstants::kSkipped;
      // The period before the gap ends where the clocks change, so each minute of the gap gives
      // this same instant.
      instants.earlier = instants.later =
          std::chrono::duration_cast<minutes>(info.first.end.time_since_epoch()).count();
      break;
  }
#endif
  return instants;
}

}  // namespace

bool TimeZonesBuilt() {
#ifdef RUNOFF_TIME_ZONES
  return true;
#else
  return false;
#endif
}

bool KnownTimeZone(const std::string& name) {
#ifdef RUNOFF_TIME_ZONES
  try {
    // The library throws for a name it cannot find, which counts here as not known.
    return date::locate_zone(name) != nullptr;
  } catch (const std::exception&) {
    return false;
  }
#else
  (void)name;
  return false;
#endif
}

StampClock MakeStampClock(const GaugeReadOptions& options) {
  StampClock clock;
  // Kept even when a zone is given, but ToUtc ignores it once the zone is set.
  clock.offsetMinutes = options.utcOffsetMinutes.value_or(0);
  if (options.timeZone.empty()) return clock;
#ifdef RUNOFF_TIME_ZONES
  try {
    clock.zone = date::locate_zone(options.timeZone);
  } catch (const std::exception&) {
    clock.zone = nullptr;
  }
  if (clock.zone == nullptr) {
    Stop("--observed-timezone: '" + options.timeZone +
         "' is no time zone of the system's zone database (such as Europe/Luxembourg or "
         "America/New_York).");
  }
  clock.zoneName = options.timeZone;
#else
  Stop("--observed-timezone needs the date/tz library, which this build does not have; "
       "--observed-utc-offset gives a fixed offset.");
#endif
  return clock;
}

std::string ClockText(const StampClock& clock) {
  return clock.zone != nullptr ? clock.zoneName : UtcOffsetText(clock.offsetMinutes);
}

std::int64_t RowInstant(const StampClock& clock, std::int64_t localMinutes,
                        const std::optional<std::int64_t>& previous, const std::string& label,
                        std::int64_t line) {
  const LocalInstants instants = ToUtc(clock, localMinutes);
  switch (instants.kind) {
    case LocalInstants::kUnique: break;
    case LocalInstants::kRepeated:
      // After 02:45 read as 00:45 UTC, a stamp of 02:00 has its earlier instant at 00:00 UTC,
      // already passed, so it becomes 01:00 UTC. An equal instant counts as passed too, so a stamp
      // written twice in a row moves to the second pass.
      return previous && *previous >= instants.earlier ? instants.later : instants.earlier;
    case LocalInstants::kSkipped:
      StopAtLine(label, line, MinuteStamp(localMinutes) + " never happened in " + clock.zoneName +
                                  ": the clocks went forward at " +
                                  MinuteStamp(instants.earlier) +
                                  " UTC (a logger that keeps standard time all year is read "
                                  "with --observed-utc-offset).");
  }
  return instants.earlier;
}

std::int64_t MidnightInstant(const StampClock& clock, std::int64_t localMinutes) {
  return ToUtc(clock, localMinutes).earlier;
}

}  // namespace runoff
