// What a map of a run shows over its values: the outline of the basins the run
// simulates (the edges between a cell of a listed river and any other cell), the
// river cells (channel cells: flow accumulation above value 21 of param-event.dat)
// as lines from each to its downstream cell, and the gauges of the river list.
// Positions in degrees, read from the run folder's topoData/.
#pragma once

#include <string>
#include <vector>

#include "parameter_file.h"

namespace runoff {

struct MapSegment {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // longitude, latitude
};

struct MapPoint {
  double x = 0, y = 0;
};

struct MapOverlay {
  std::vector<MapSegment> outline;
  std::vector<MapSegment> rivers;
  std::vector<MapPoint> gauges;
};

// Stops when a raster or the river list cannot be read.
MapOverlay ReadMapOverlay(const std::string& runFolder, const RunParameters& parameters);

}  // namespace runoff
