// Basins above chosen outlets (gauges) instead of every basin of the elevation model.
//
// An outlet is given by its longitude and latitude and lies in the cell that holds
// that point; snapping moves it to the cell of largest accumulation within snapCells
// cells (in rows and columns; equal accumulations: the nearer cell, then the first
// in grid order), so that a gauge read off a map lands on its river. An outlet must
// lie off the grid's outer ring, which the simulator never simulates.
//
// River n is the basin above outlet n: every cell whose flow path passes through
// that outlet before any other. So an outlet upstream of another takes its part of
// the basin, and the downstream outlet keeps the cells between the two; cells whose
// flow passes through no outlet get -1. Each river's line has its outlet as gauge
// cell; the cells of a river are those that carry its number.
//
// A basin that reaches the grid's edge or a cell without data other than at its
// outlet may be cut off: ground beyond the elevation model may drain into it.
// EdgeContacts reports those cells.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "basins.h"
#include "flow_accumulation.h"
#include "terrain_grid.h"

namespace runoff {

struct OutletPoint {
  double longitude = 0.0;
  double latitude = 0.0;
};

// The cell of point, or -1 with the reason in reason (outside the grid, no data, on
// the outer ring).
std::int64_t LocateOutlet(const TerrainGrid& grid, const OutletPoint& point, std::string& reason);
std::int64_t SnapOutlet(const TerrainGrid& grid, const FlowNetwork& network, std::int64_t cell,
                        int snapCells);

// outlets: distinct cells, river n + 1 for outlets[n].
Basins BasinsAboveOutlets(const TerrainGrid& grid, const std::vector<std::uint8_t>& codes,
                          const FlowNetwork& network, const std::vector<std::int64_t>& outlets);

struct EdgeContact {
  int riverNumber = 0;
  std::int64_t cells = 0;       // cells of the river on the edge or next to no data
  std::int64_t firstCell = -1;  // the first of them in grid order
};

std::vector<EdgeContact> EdgeContacts(const TerrainGrid& grid, const Basins& basins,
                                      const std::vector<std::int64_t>& outlets);
// One line per river: river number, cells, column and row of the first (from 1 at
// the west and at the south; 0 0 when there is none).
std::string FormatEdgeContacts(const TerrainGrid& grid, const std::vector<EdgeContact>& contacts);

}  // namespace runoff
