/*
 * Chooses calendar ticks for a run from its length and draws them in the current PLplot window.
 * CalendarTimeAxis picks a unit and a step, and one of four tick builders fills the axis with
 * times in seconds and their labels. Both ends of the run are included, so a tick may fall exactly
 * on the last hour. DrawTimeAxis then turns those seconds into shares of the window's width for
 * the labels.
 */
#include "time_axis.h"

#include <cstdio>
#include <plplot.h>

#include "plot_page.h"
#include "plot_text.h"
#include "run_dates.h"

namespace runoff {

namespace {

constexpr const char* kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Widened before multiplying: from day 24856 on, the product no longer fits a 32-bit int.
double DaySeconds(const CivilDate& date) { return double(DayNumber(date)) * 86400; }

std::string DayLabel(const CivilDate& date) {
  char text[16];
  std::snprintf(text, sizeof text, "%s %02d", kMonths[date.month - 1], date.day);
  return text;
}

std::string MonthLabel(const CivilDate& date, bool withYear) {
  return std::string(kMonths[date.month - 1]) + (withYear ? " " + std::to_string(date.year) : "");
}

// Ticks every step hours from the start, the hours of the day as "HH:00" and
// midnight as the day.
void HourTicks(TimeAxis& axis, const CivilDate& start, std::int64_t hours, int step) {
  axis.unit = "hours";
  for (std::int64_t k = 0; k <= hours; k += step) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d:00", int(k % 24));
    // With a step of 6, k = 18 gives "18:00" and k = 24 the name of the second day.
    axis.ticks.push_back({HourEndSeconds(start, k),
                          k % 24 == 0 ? DayLabel(AddDays(start, int(k / 24))) : std::string(text)});
  }
}

void DayTicks(TimeAxis& axis, const CivilDate& start, std::int64_t hours, int step) {
  axis.unit = "days";
  for (std::int64_t d = 0; d * 24 <= hours; d += step) {
    const CivilDate day = AddDays(start, int(d));
    axis.ticks.push_back({DaySeconds(day), DayLabel(day)});
  }
}

CivilDate NextMonth(const CivilDate& month) {
  return month.month == 12 ? CivilDate{month.year + 1, 1, 1} : CivilDate{month.year, month.month + 1, 1};
}

// The first day of every step-th month (counted from January) within the run; the
// year at January, at the first tick, and at every tick of a step above a month.
void MonthTicks(TimeAxis& axis, const CivilDate& start, std::int64_t hours, int step) {
  axis.unit = "months";
  const double end = HourEndSeconds(start, hours);
  CivilDate month{start.year, start.month, 1};
  // A month already begun has its first day before the run, so a start on 15 March puts the first
  // candidate at 1 April.
  if (start.day != 1) month = NextMonth(month);
  for (; DaySeconds(month) <= end; month = NextMonth(month)) {
    // A step of 3 keeps January, April, July and October, whatever month the run starts in.
    if ((month.month - 1) % step != 0) continue;
    const bool withYear = step > 1 || month.month == 1 || axis.ticks.empty();
    axis.ticks.push_back({DaySeconds(month), MonthLabel(month, withYear)});
  }
}

// 1 January of every year divisible by step within the run.
void YearTicks(TimeAxis& axis, const CivilDate& start, std::int64_t hours, int step) {
  axis.unit = "years";
  const double end = HourEndSeconds(start, hours);
  // Unless the run starts on 1 January, that day of its first year is already past. A start in May
  // 2003 with step 5 moves to 2004 here, then to 2005 below.
  int year = start.year + (start.month == 1 && start.day == 1 ? 0 : 1);
  while (year % step != 0) ++year;
  for (; DaySeconds({year, 1, 1}) <= end; year += step) {
    axis.ticks.push_back({DaySeconds({year, 1, 1}), std::to_string(year)});
  }
}

}  // namespace

TimeAxis CalendarTimeAxis(const CivilDate& start, std::int64_t hours) {
  TimeAxis axis;
  // A year is taken as 366 days, so a leap year stays within the limits built on it.
  constexpr std::int64_t kDay = 24, kYear = 366 * 24;
  if (hours <= kDay) {
    HourTicks(axis, start, hours, 3);
  } else if (hours <= 2 * kDay) {
    HourTicks(axis, start, hours, 6);
  } else if (hours <= 5 * kDay) {
    HourTicks(axis, start, hours, 12);
  } else if (hours <= 16 * kDay) {
    DayTicks(axis, start, hours, 1);
  } else if (hours <= 45 * kDay) {
    DayTicks(axis, start, hours, 3);
  } else if (hours <= 100 * kDay) {
    DayTicks(axis, start, hours, 7);
  } else if (hours <= kYear + 31 * kDay) {
    MonthTicks(axis, start, hours, 1);
  } else if (hours <= 3 * kYear) {
    MonthTicks(axis, start, hours, 3);
  } else if (hours <= 6 * kYear) {
    MonthTicks(axis, start, hours, 6);
  } else {
    // Whole years of 365 days, rounded down: 175320 hours give 20, hence a tick every 2 years.
    const std::int64_t years = hours / (365 * 24);
    YearTicks(axis, start, hours, years <= 15 ? 1 : years <= 30 ? 2 : years <= 75 ? 5 : 10);
  }
  axis.title = "end of the hour, UTC (day 1 is " + FormatDate(start) + ")";
  return axis;
}

void DrawTimeAxis(const TimeAxis& axis, double left, double right, double bottom, double top) {
  const double mark = (top - bottom) * 0.015;
  for (const TimeTick& tick : axis.ticks) {
    PLFLT x[2] = {tick.seconds, tick.seconds};
    PLFLT grid[2] = {bottom, top};
    // The grey line goes first, so that the black marks at both ends lie on top of it.
    plcol0(kGridGrey);
    plline(2, x, grid);
    plcol0(kBlack);
    PLFLT low[2] = {bottom, bottom + mark}, high[2] = {top - mark, top};
    plline(2, x, low);
    plline(2, x, high);
    // SideText wants a share of the side, not seconds: a tick midway between left and right gets
    // 0.5.
    SideText("b", 1.5, (tick.seconds - left) / (right - left), 0.5, tick.label);
  }
  plcol0(kBlack);
  SideText("b", 2.9, 0.5, 0.5, axis.title);
}

}  // namespace runoff
