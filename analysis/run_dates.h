// The calendar of a run: hour k (from 1) of a run of durationDays is the k-th hour
// after 00:00 of the run's first day (finished_run.h gives the rule that finds it),
// and is named by its end, "YYYY-MM-DD HH:MM" (hour 24 of a day ends at 00:00 of
// the next).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "civil_date.h"

namespace runoff {

// The date of a --start option, when given: YYYY-MM-DD, else it stops.
std::optional<CivilDate> StartDateOption(const std::optional<std::string>& start);
// The first day of the run in runFolder by the one rule (FindRunStart), the date
// given as an option's text.
CivilDate RunStartDate(const std::string& runFolder, const std::optional<std::string>& start);

// Days from 1970-01-01 to date (negative before it).
std::int64_t DayNumber(const CivilDate& date);
// Seconds from 1970-01-01 00:00 UTC to the end of hour k of a run starting on start.
double HourEndSeconds(const CivilDate& start, std::int64_t hour);

// "YYYY-MM-DD HH:MM", the end of hour k.
std::string HourEndStamp(const CivilDate& start, std::int64_t hour);
// "YYYY-MM-DD HH:00-HH:00" of hour k, the hours of the day it lies in (the end
// written 24:00 for the last hour of a day).
std::string HourSpan(const CivilDate& start, std::int64_t hour);

// Reads "YYYY-MM-DD HH:MM" (a 'T' may stand for the blank, ":SS" may follow, the
// minutes and seconds must be 0, HH from 00 to 24) as the end of an hour, and gives
// that hour's number in a run starting on start (0 or negative before the run).
// False when the text is no such stamp.
bool ParseHourStamp(std::string_view text, const CivilDate& start, std::int64_t& hour);

}  // namespace runoff
