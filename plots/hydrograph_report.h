// What discharge_hydrograph prints and writes for its cells: the plain report, the
// JSON and the CSV table of a cell.
#pragma once

#include <string>

#include "hydrograph.h"

namespace runoff {

// The plain report of all cells.
std::string FormatReport(const HydrographRun& run);
// {"cells": [...]}, one object per cell; numbers that are not finite are null.
std::string FormatJson(const HydrographRun& run);
// hour, end of the hour, upstream mean rain, simulated, observed (empty when missing).
std::string FormatTable(const CellHydrograph& cell, const CivilDate& start);

}  // namespace runoff
