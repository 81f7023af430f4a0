/*
 * Builds small terrain grids, runs the preparation's steps on them and checks the result. Terrain
 * turns rows of numbers into a grid, Prepare passes a copy of it through the steps in a fixed
 * order, and ExpectConsistent compares each cell with the one it drains to, then checks the totals
 * over cells and basins.
 */
#include "prepare_terrain_support.h"

#include <gtest/gtest.h>

#include <cmath>

#include "d8_codes.h"
#include "depression_breach.h"
#include "depression_fill.h"
#include "flat_drainage.h"
#include "flow_directions.h"

namespace runoff {

TerrainGrid Terrain(const std::vector<std::vector<float>>& rows, double northLatitude) {
  // The first row sets the width, so there must be at least one row and none may be shorter.
  TerrainGrid grid = MakeTerrainGrid(static_cast<int>(rows.size()), static_cast<int>(rows[0].size()));
  grid.northLatitude = northLatitude;
  grid.westLongitude = 6.0;
  for (int r = 0; r < grid.rows; ++r) {
    for (int c = 0; c < grid.columns; ++c) {
      const float value = rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
      const std::size_t at = static_cast<std::size_t>(r * grid.columns + c);
      grid.hasData[at] = !std::isnan(value);
      // Stores 0 in place of NaN, so hasData alone tells whether the elevation counts.
      grid.elevation[at] = std::isnan(value) ? 0.0f : value;
    }
  }
  return grid;
}

Prepared Prepare(const TerrainGrid& grid, int breachLength) {
  // Two copies of the grid: the steps change filled, while original stays as given for the
  // comparison in ExpectConsistent.
  Prepared p{grid, grid, {}, {}, {}, breachLength > 0};
  if (breachLength > 0) BreachDepressions(p.filled, breachLength, nullptr);
  FillDepressions(p.filled, nullptr);
  p.codes = SteepestDescentDirections(p.filled, nullptr);
  // Accumulation and basins follow the codes from cell to cell, so the flats must be drained
  // first.
  DrainFlats(p.filled, p.codes, nullptr);
  p.network = AccumulateFlow(p.filled, p.codes, nullptr);
  p.basins = DelineateBasins(p.filled, p.codes, p.network, nullptr);
  return p;
}

void ExpectConsistent(const Prepared& p) {
  const TerrainGrid& g = p.filled;
  EXPECT_EQ(p.network.loopCell, -1);
  EXPECT_EQ(static_cast<std::int64_t>(p.network.order.size()), CellsWithData(g));
  std::vector<std::int32_t> sumOfInflows(g.elevation.size(), 0);
  for (int r = 0; r < g.rows; ++r) {
    for (int c = 0; c < g.columns; ++c) {
      const std::int64_t i = std::int64_t{r} * g.columns + c;
      const std::size_t at = static_cast<std::size_t>(i);
      SCOPED_TRACE("row " + std::to_string(r) + " column " + std::to_string(c));
      if (!g.hasData[at]) {
        EXPECT_EQ(p.codes[at], 0);
        EXPECT_EQ(p.network.accumulation[at], 0);
        EXPECT_EQ(p.basins.riverNumber[at], -1);
        continue;
      }
      EXPECT_TRUE(p.breached || g.elevation[at] >= p.original.elevation[at]) << "filling never lowers";
      if (IsFloodSeed(g, i) && !p.breached) {
        EXPECT_EQ(g.elevation[at], p.original.elevation[at]);
      }
      // ASSERT rather than EXPECT here and below, because the code and the neighbour's index are
      // used for look-ups next.
      ASSERT_LE(p.codes[at], 8);
      EXPECT_GE(p.basins.riverNumber[at], 1);
      if (p.codes[at] == 0) {
        EXPECT_TRUE(IsFloodSeed(g, i)) << "only edge cells and cells next to no data are outlets";
        continue;
      }
      const std::int64_t down = NeighbourIndex(r, c, p.codes[at], g.rows, g.columns);
      ASSERT_GE(down, 0);
      const std::size_t d = static_cast<std::size_t>(down);
      ASSERT_TRUE(g.hasData[d]);
      // Down to a lower cell, or across a flat (a cell without a lower neighbour)
      // to a cell of its level; AccumulateFlow finds no loop, so every flat path ends.
      bool lowerNeighbour = false;
      for (int code = 1; code <= 8; ++code) {
        const std::int64_t n = NeighbourIndex(r, c, code, g.rows, g.columns);
        lowerNeighbour |= n >= 0 && g.hasData[static_cast<std::size_t>(n)] &&
                          g.elevation[static_cast<std::size_t>(n)] < g.elevation[at];
      }
      if (lowerNeighbour) {
        EXPECT_LT(g.elevation[d], g.elevation[at]) << "drains to a strictly lower cell";
      } else {
        EXPECT_EQ(g.elevation[d], g.elevation[at]) << "a flat drains within its level";
      }
      EXPECT_GT(p.network.accumulation[d], p.network.accumulation[at]);
      EXPECT_EQ(p.basins.riverNumber[d], p.basins.riverNumber[at]);
      // Inflows can come from cells visited later, so the sums are compared only after the whole
      // grid has been walked.
      sumOfInflows[d] += p.network.accumulation[at];
    }
  }
  for (std::size_t at = 0; at < g.elevation.size(); ++at) {
    if (g.hasData[at]) {
      // A cell counts itself: with inflows of 2 and 3 it must hold 6.
      EXPECT_EQ(p.network.accumulation[at], 1 + sumOfInflows[at]);
    }
  }
  std::int64_t basinCells = 0;
  for (std::size_t n = 0; n < p.basins.summaries.size(); ++n) {
    EXPECT_EQ(p.basins.summaries[n].riverNumber, static_cast<int>(n + 1));
    // Basins are numbered from 1 by falling size; equal sizes may follow each other.
    if (n > 0) {
      EXPECT_LE(p.basins.summaries[n].cells, p.basins.summaries[n - 1].cells);
    }
    basinCells += p.basins.summaries[n].cells;
  }
  // The basins together hold as many cells as have data.
  EXPECT_EQ(basinCells, CellsWithData(g));
}

}  // namespace runoff
