// A synthetic two-day storm for example basins: a rain stack over a study area
// that a slow frontal rain cell crosses from west to east.
//
// The model, with t the middle of hour h (t = h + 0.5 hours from the start of day 1):
// - the rain grid covers the study area, its edges on whole multiples of the
//   spacing (default 0.05 degrees), one spacing beyond the area on every side;
// - the cell's centre moves in a straight line from 0.4 degrees west of the area
//   at the area's middle latitude (t = 6 h) to 0.4 degrees east of it and
//   0.2 degrees further north (t = 30 h);
// - the storm's strength follows E(t) = sin²(pi (t - 6) / 24) between those times
//   and is 0 outside them, so it builds up, peaks at t = 18 h and ends at 06:00 of
//   day 2; the rest of the second day is dry and shows the recession;
// - rain at a point: E(t) x (10 mm/h x exp(-d² / (2 x (20 km)²)) + 1.5 mm/h), d the
//   distance to the centre (111.32 km x cos(latitude) per degree east, 110.57 km
//   per degree north), rounded to 0.01 mm/h.
// A point on the cell's track gets up to about 100 mm in all, the area's north and
// south edges 20 to 30 mm, at most 11.5 mm in one hour: a heavy but plausible summer
// storm for a basin of a few thousand km².
#pragma once

#include "rain_file.h"

namespace runoff {

struct StormArea {
  double west = 0.0;   // degrees, edges of the study area
  double south = 0.0;
  double east = 0.0;
  double north = 0.0;
};

RainStack MakeExampleStorm(const StormArea& area, double spacing, int days);

}  // namespace runoff
