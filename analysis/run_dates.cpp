/*
 * Converts between run hours, calendar dates and their printed stamps. The conversions go through
 * a count of days or minutes, so month ends and leap years are left to the calendar functions.
 * Hours before the run, 0 or negative, are valid input and yield earlier dates.
 */
#include "run_dates.h"

#include <chrono>
#include <cstdio>
#include <vector>

#include "finished_run.h"
#include "gauge_record_text.h"
#include "stop.h"

namespace runoff {

namespace {

CivilDate DateOfDayNumber(std::int64_t dayNumber) {
  using namespace std::chrono;
  const year_month_day ymd{sys_days{days{dayNumber}}};
  return {static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
          static_cast<int>(static_cast<unsigned>(ymd.day()))};
}

}  // namespace

std::optional<CivilDate> StartDateOption(const std::optional<std::string>& start) {
  if (!start) return std::nullopt;
  CivilDate date;
  if (!ParseDate(*start, date)) Stop("--start: '" + *start + "' is not a date YYYY-MM-DD.");
  return date;
}

CivilDate RunStartDate(const std::string& runFolder, const std::optional<std::string>& start) {
  return FindRunStart(runFolder, StartDateOption(start)).date;
}

std::int64_t DayNumber(const CivilDate& date) {
  using namespace std::chrono;
  const year_month_day ymd{year{date.year}, month{static_cast<unsigned>(date.month)},
                           day{static_cast<unsigned>(date.day)}};
  return sys_days{ymd}.time_since_epoch().count();
}

double HourEndSeconds(const CivilDate& start, std::int64_t hour) {
  return static_cast<double>(DayNumber(start)) * 86400.0 + static_cast<double>(hour) * 3600.0;
}

std::string HourEndStamp(const CivilDate& start, std::int64_t hour) {
  // Division rounded down, as plain integer division would round negative hours towards zero. Hour
  // -1 gives day -1 and 23:00; hour 24 gives day 1 and 00:00.
  const std::int64_t day = hour >= 0 ? hour / 24 : -((-hour + 23) / 24);
  const std::int64_t hourOfDay = hour - day * 24;
  char text[32];
  std::snprintf(text, sizeof text, "%s %02d:00",
                FormatDate(DateOfDayNumber(DayNumber(start) + day)).c_str(),
                static_cast<int>(hourOfDay));
  return text;
}

std::string HourSpan(const CivilDate& start, std::int64_t hour) {
  // Uses the hour's beginning, so the last hour stays on its own day: hour 24 has index 23 and
  // prints 23:00-24:00 of the first day, while hour 0 falls on the day before.
  const std::int64_t index = hour - 1;
  const std::int64_t day = index >= 0 ? index / 24 : -((-index + 23) / 24);
  const int hourOfDay = static_cast<int>(index - day * 24);
  char text[48];
  std::snprintf(text, sizeof text, "%s %02d:00-%02d:00",
                FormatDate(DateOfDayNumber(DayNumber(start) + day)).c_str(), hourOfDay,
                hourOfDay + 1);
  return text;
}

bool ParseHourStamp(std::string_view text, const CivilDate& start, std::int64_t& hour) {
  // The gauge records' stamp reader, held to whole hours with a time of day.
  bool dateOnly = false;
  std::int64_t minutes = 0;
  // On failure hour is left untouched.
  if (!ParseStampMinutes(text, dateOnly, minutes) || dateOnly || minutes % 60 != 0) return false;
  // Both terms are whole hours, so the division is exact for stamps before the run too.
  hour = (minutes - MidnightMinutes(start)) / 60;
  return true;
}

}  // namespace runoff
