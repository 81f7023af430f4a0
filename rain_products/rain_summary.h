// The rain written over the study area, as the simulator will take it (each cell the
// rain of its nearest rain point), for the console: the depth over the study area
// and the volume of the whole run, and the largest hourly amount with its hour and
// point, so that a mistake of units (a thousand times the rain) shows at once.
#pragma once

#include <string>
#include <vector>

#include "rain_file.h"
#include "rain_regrid.h"
#include "rain_time.h"

namespace runoff {

struct RainSummary {
  int columns = 0;                 // of the rain grid
  std::vector<double> pointArea;   // m², of the study-area cells nearest each point
  double studyArea = 0.0;          // m², the model's cell areas
  double volume = 0.0;             // m³ over the hours added
  double largest = -1.0;           // mm in one hour at one point that a cell takes
  int largestHour = 0;             // from the run's start
  int largestPoint = 0;            // row from the north x columns + column
};

RainSummary StartRainSummary(const RainStack& grid, const StudyAreaEdges& area);
// One hour's frame, mm/h, rows from the north.
void AddRainHour(RainSummary& summary, const std::vector<float>& frame, int hour);
// "Rain over the study area: ... mm, ... m3; the largest hourly amount ..."
std::string RainSummaryText(const RainSummary& summary, const RainStack& grid, UtcSeconds start);

}  // namespace runoff
