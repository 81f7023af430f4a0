// What discharge_hydrograph prints and writes for its cells: the plain report, the
// JSON and the CSV table of a cell.
#pragma once

#include <string>

#include "hydrograph.h"

namespace runoff {

// The plain report of all cells.
std::string FormatReport(const HydrographRun& run);
// {"cells": [...]}, one object per cell; numbers that are not finite are null. With
// observations: time_step ("hourly" or "daily", the step compared), the fit (r,
// alpha and beta of the KGE among it) over hours; a daily record's peaks are dated
// by the last hour of their day and observed_hours counts the hours of the days.
std::string FormatJson(const HydrographRun& run);
// hour, end of the hour, upstream mean rain, simulated, observed: the value the hour
// is set against (an hour's average of sub-hourly values, the mean of the day that
// holds the hour), empty when there is none.
std::string FormatTable(const CellHydrograph& cell, const CivilDate& start);

}  // namespace runoff
