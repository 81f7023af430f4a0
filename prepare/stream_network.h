// The stream network of a prepared basin as lines: every cell of a listed river
// with an accumulation of at least minCells is a stream cell, and the streams are
// cut into reaches between confluences.
//
// A reach starts at a source (a stream cell into which no stream cell drains), just
// below a confluence (a stream cell into which two or more drain) or just below the
// outlet of a river upstream of another; it follows the flow to the cell before the
// next such start, whose centre it ends in so that the lines meet, or to the end of
// the streams (an outlet). Its Strahler order: 1 at a source; below a confluence the
// highest order of the reaches that meet there, plus one when two or more of them
// have it. Its length runs over the true cell geometry (flow_directions.h), from
// cell centre to cell centre.
#pragma once

#include <cstdint>
#include <vector>

#include "basins.h"
#include "flow_accumulation.h"
#include "terrain_grid.h"

namespace runoff {

struct StreamReach {
  std::vector<std::int32_t> cells;  // cell centres from upstream down, the end included
  int strahlerOrder = 0;
  std::int32_t accumulation = 0;    // of the reach's last own cell
  double lengthKm = 0.0;
  int riverNumber = 0;
};

// listed[n] is 1 when river n is in the river list (index 0 unused).
std::vector<StreamReach> TraceStreams(const TerrainGrid& grid, const std::vector<std::uint8_t>& codes,
                                      const FlowNetwork& network, const Basins& basins,
                                      const std::vector<std::uint8_t>& listed, int minCells);

}  // namespace runoff
