// The hydrograph picture of one cell (PNG through PLplot's cairo driver): the
// simulated and observed discharge (against a daily record, both as the daily
// means compared, steps over the days) over the run with dates on a calendar time
// axis in UTC (time_axis.h), the upstream mean rain as bars hanging from the
// top on an axis of their own at the right, a legend, and a title with the cell,
// its area and the fit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hydrograph.h"

namespace runoff {

inline constexpr int kHydrographWidth = 1000;   // pixels
inline constexpr int kHydrographHeight = 560;

// A polyline in PLplot's seconds (x) and m3/s (y).
struct PlotLine {
  std::vector<double> x, y;
};
// The simulated discharge as drawn: the hourly series, or against a daily record
// the simulated daily means that the fit compares, as steps over the record's days.
std::vector<PlotLine> SimulatedLines(const CellHydrograph& cell, const CivilDate& start);

// The title line: cell, position, area and, with observations, NSE and KGE.
std::string HydrographTitle(const CellHydrograph& cell);

// Stops when the file cannot be written.
void DrawHydrograph(const std::string& path, const CellHydrograph& cell, const CivilDate& start);

}  // namespace runoff
