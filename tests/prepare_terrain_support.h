// Small hand-made terrains for the tests of the preparation's algorithms, the
// preparation run on them as prepare_basin runs it, and the invariants every
// prepared basin must keep (each cell drains down or across a flat, accumulations
// grow downstream, a basin is closed under the flow).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "basins.h"
#include "flow_accumulation.h"
#include "terrain_grid.h"

namespace runoff {

// rows of elevations, north first; NAN marks a cell without data.
TerrainGrid Terrain(const std::vector<std::vector<float>>& rows, double northLatitude = 1.0);

struct Prepared {
  TerrainGrid original;
  TerrainGrid filled;
  std::vector<std::uint8_t> codes;
  FlowNetwork network;
  Basins basins;
  bool breached = false;  // breaching lowers cells, the edge's among them
};

// Fill (after breaching with that longest channel when breachLength > 0),
// directions, flats, accumulation and basins.
Prepared Prepare(const TerrainGrid& grid, int breachLength = 0);

template <typename T>
std::vector<std::vector<int>> AsRows(const TerrainGrid& grid, const std::vector<T>& values) {
  std::vector<std::vector<int>> rows(static_cast<std::size_t>(grid.rows));
  for (int r = 0; r < grid.rows; ++r) {
    for (int c = 0; c < grid.columns; ++c) {
      rows[static_cast<std::size_t>(r)].push_back(static_cast<int>(values[static_cast<std::size_t>(r * grid.columns + c)]));
    }
  }
  return rows;
}

// What every prepared basin must satisfy, whatever the terrain (GoogleTest checks).
void ExpectConsistent(const Prepared& p);

}  // namespace runoff
