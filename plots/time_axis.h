// The time axis of the pictures (hydrographs, plumes): ticks at whole hours, days,
// months or years of the calendar, the unit chosen by the span so that about a
// dozen labels fit, from a day (every 3 hours) to decades (every 10 years). Times
// are PLplot's seconds since 1970-01-01 00:00 UTC; hour k of a run is named by its
// end (run_dates.h). Every axis says UTC.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "civil_date.h"

namespace runoff {

struct TimeTick {
  double seconds = 0;
  std::string label;
};

struct TimeAxis {
  std::vector<TimeTick> ticks;  // labelled ticks, in order, within the run
  std::string unit;             // "hours", "days", "months" or "years": what a tick marks
  std::string title;            // the axis' own label
};

// The ticks of a run of hours hours from 00:00 UTC of start.
TimeAxis CalendarTimeAxis(const CivilDate& start, std::int64_t hours);

// Draws the axis of the current window (x from left to right, y from bottom to
// top): a grey grid line and a tick at each tick, its label under the frame, and
// the title below them.
void DrawTimeAxis(const TimeAxis& axis, double left, double right, double bottom, double top);

}  // namespace runoff
