// The hydrograph picture of one cell (PNG through PLplot's cairo driver): the
// simulated and observed discharge (a daily record as steps over its days) over the
// run with dates on the time axis, the upstream mean rain as bars hanging from the
// top on an axis of their own at the right, a legend, and a title with the cell,
// its area and the fit.
#pragma once

#include <cstdint>
#include <string>

#include "hydrograph.h"

namespace runoff {

inline constexpr int kHydrographWidth = 1000;   // pixels
inline constexpr int kHydrographHeight = 560;

// Ticks of a time axis of PLplot's seconds over hours hours: the spacing in
// seconds, the subticks between and the date format of the labels.
struct TimeTicks {
  double spacing;
  int subticks;
  const char* format;
};
TimeTicks ChooseTimeTicks(std::int64_t hours);

// The title line: cell, position, area and, with observations, NSE and KGE.
std::string HydrographTitle(const CellHydrograph& cell);

// Stops when the file cannot be written.
void DrawHydrograph(const std::string& path, const CellHydrograph& cell, const CivilDate& start);

}  // namespace runoff
