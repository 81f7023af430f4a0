// The basin above a cell as the simulator sees it: the simulator's own cell grid,
// river list and rain grid of a run folder, the simulated cells that drain through
// a cell, and the rain that falls on them, each cell taking the rain of its nearest
// rain point as the simulator does. Areas in m2 (926.6 m x the cell's width), rain
// in mm/h and m3.
//
// A simulated cell is a selected cell (interior, river number listed) with a
// positive flow accumulation: only those run in the time loop. A cell drains through
// another when its chain of downstream links reaches it over simulated cells only,
// since a cell that is not simulated passes nothing on.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine.h"
#include "finished_run.h"

namespace runoff {

struct BasinModel {
  RunParameters parameters;
  RiverList rivers;
  CellGrid grid;
  RainGrid rainGrid;
  bool rainRead = false;
};

// The loaded run's parameters, river list, cell grid with its links; without the
// rain series. Stops (with the simulator's messages) on a missing or unreadable input.
BasinModel LoadBasinModel(const FinishedRun& run);
// Reads input/rain.dat into the rain grid (once).
void LoadBasinRain(BasinModel& model, const std::string& runFolder);

bool IsSimulated(const GridCell& cell, const RiverList& rivers);

// A cell of the study area counted as the result files and discharge_extract count
// it: column from 1 at the west, row from 1 at the south.
struct GaugeCell {
  int column = 0;
  int row = 0;
};
const GridCell& CellAt(const BasinModel& model, const GaugeCell& gauge);

// The simulated cell with the largest flow accumulation, of one river or (river < 0)
// of all; ties go to the first north to south, west to east. False when there is none.
bool LargestSimulatedCell(const BasinModel& model, int river, GaugeCell& gauge);

struct UpstreamBasin {
  std::int64_t cells = 0;
  double areaSquareMetres = 0;
  // The rain points that feed the basin and the area each feeds, in grid order.
  std::vector<const RainPoint*> points;
  std::vector<double> pointAreas;
};

// For every cell of the grid (grid order, row 0 in the north): whether it is a
// simulated cell that drains through gauge, the gauge itself included.
std::vector<bool> DrainsThrough(const BasinModel& model, const GaugeCell& gauge);

// The simulated cells that drain through gauge, itself included (none when the gauge
// is no simulated cell). Ties each of them to its nearest rain point.
UpstreamBasin FindUpstreamBasin(BasinModel& model, const GaugeCell& gauge);

struct BasinRain {
  std::vector<double> meanRain;  // mm/h over the basin, hour k at index k - 1
  double cubicMetres = 0;        // over the whole run
};
// Needs the rain read (LoadBasinRain).
BasinRain RainOnBasin(const BasinModel& model, const UpstreamBasin& basin);

}  // namespace runoff
