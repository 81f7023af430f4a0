// Drainage of flats, breaching of depressions and real sinks on small hand-made
// terrains: where each cell of a flat drains, which cells a breach lowers, and what
// a sink keeps.
#include <gtest/gtest.h>

#include <cmath>
#include <queue>
#include <random>
#include <string>
#include <vector>

#include "d8_codes.h"
#include "depression_breach.h"
#include "depression_fill.h"
#include "prepare_terrain_support.h"

namespace runoff {

namespace {

// Steps from each cell with data to its outlet.
std::vector<int> StepsToOutlet(const Prepared& p) {
  std::vector<int> steps(p.codes.size(), 0);
  for (auto it = p.network.order.rbegin(); it != p.network.order.rend(); ++it) {
    const std::size_t at = static_cast<std::size_t>(*it);
    if (p.codes[at] != 0) {
      steps[at] = 1 + steps[static_cast<std::size_t>(DownstreamIndex(p.filled, *it, p.codes[at]))];
    }
  }
  return steps;
}

// Steps (in eight directions, over cells with data) from each cell to the nearest
// outlet of a terrain without slopes: a cell on the edge or next to no data.
std::vector<int> StepsToNearestSeed(const TerrainGrid& grid) {
  std::vector<int> steps(static_cast<std::size_t>(CellCount(grid)), -1);
  std::vector<std::int64_t> queue;
  for (std::int64_t i = 0; i < CellCount(grid); ++i) {
    if (grid.hasData[static_cast<std::size_t>(i)] && IsFloodSeed(grid, i)) {
      steps[static_cast<std::size_t>(i)] = 0;
      queue.push_back(i);
    }
  }
  for (std::size_t head = 0; head < queue.size(); ++head) {
    const std::int64_t cell = queue[head];
    for (int code = 1; code <= 8; ++code) {
      const std::int64_t n = NeighbourIndex(static_cast<int>(cell / grid.columns),
                                            static_cast<int>(cell % grid.columns), code, grid.rows, grid.columns);
      if (n < 0 || !grid.hasData[static_cast<std::size_t>(n)] || steps[static_cast<std::size_t>(n)] >= 0) continue;
      steps[static_cast<std::size_t>(n)] = steps[static_cast<std::size_t>(cell)] + 1;
      queue.push_back(n);
    }
  }
  return steps;
}

// The fill as its definition has it: a cell's level is the lowest, over all paths
// from an outlet to it, of the highest elevation on the path (a Dijkstra search on
// that bottleneck), as a check on the queues of FillDepressions.
std::vector<float> BottleneckLevels(const TerrainGrid& grid) {
  using Entry = std::pair<float, std::int64_t>;
  std::priority_queue<Entry, std::vector<Entry>, std::greater<>> open;
  std::vector<float> level(grid.elevation.size(), INFINITY);
  for (std::int64_t i = 0; i < CellCount(grid); ++i) {
    if (grid.hasData[static_cast<std::size_t>(i)] && IsFloodSeed(grid, i)) {
      level[static_cast<std::size_t>(i)] = grid.elevation[static_cast<std::size_t>(i)];
      open.push({level[static_cast<std::size_t>(i)], i});
    }
  }
  while (!open.empty()) {
    const auto [z, cell] = open.top();
    open.pop();
    if (z > level[static_cast<std::size_t>(cell)]) continue;
    for (int code = 1; code <= 8; ++code) {
      const std::int64_t n = NeighbourIndex(static_cast<int>(cell / grid.columns),
                                            static_cast<int>(cell % grid.columns), code, grid.rows, grid.columns);
      if (n < 0 || !grid.hasData[static_cast<std::size_t>(n)]) continue;
      const float through = std::max(z, grid.elevation[static_cast<std::size_t>(n)]);
      if (through < level[static_cast<std::size_t>(n)]) {
        level[static_cast<std::size_t>(n)] = through;
        open.push({through, n});
      }
    }
  }
  for (std::size_t at = 0; at < level.size(); ++at) {
    if (!grid.hasData[at]) level[at] = grid.elevation[at];
  }
  return level;
}

TEST(PrepareFill, RaisesEachCellToTheLowestPassOutOfItsDepression) {
  // Rough terrains with whole-metre steps (many flats and pits), holes without data
  // and sinks, in three sizes.
  std::mt19937 random(7);
  for (int size : {6, 17, 40}) {
    for (int variant = 0; variant < 4; ++variant) {
      SCOPED_TRACE(std::to_string(size) + " cells, variant " + std::to_string(variant));
      TerrainGrid grid = MakeTerrainGrid(size, size + 3);
      std::uniform_int_distribution<int> height(0, 6 + variant * 3);
      std::uniform_int_distribution<int> percent(0, 99);
      for (std::size_t at = 0; at < grid.elevation.size(); ++at) {
        grid.elevation[at] = static_cast<float>(height(random));
        grid.hasData[at] = percent(random) >= 4 * (variant % 2);
      }
      if (variant == 3) {
        grid.isSink.assign(grid.elevation.size(), 0);
        for (std::uint8_t& sink : grid.isSink) sink = percent(random) < 2;
      }
      const std::vector<float> expected = BottleneckLevels(grid);
      FillDepressions(grid, nullptr);
      EXPECT_EQ(grid.elevation, expected);
    }
  }
}

TEST(PrepareFlats, LevelTerrainDrainsToTheNearestEdgeOrNoData) {
  // Before flats were drained, a level terrain drained from the first seed the
  // flood took: on 50 x 40 cells 1658 of 2000 cells ran to one corner.
  const float none = NAN;
  struct Case {
    std::string name;
    TerrainGrid grid;
  };
  std::vector<Case> cases;
  cases.push_back({"level 50 x 40", MakeTerrainGrid(40, 50)});
  std::vector<std::vector<float>> coast(30, std::vector<float>(30, 3.0f));
  for (int r = 0; r < 30; ++r) {
    for (int c = 0; c < 12 - r / 5; ++c) coast[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] = none;
  }
  cases.push_back({"coastal plain beside a sea without data", Terrain(coast, 50.0)});
  std::vector<std::vector<float>> lake(25, std::vector<float>(25, 120.0f));
  for (int r = 9; r <= 14; ++r) {
    for (int c = 8; c <= 16; ++c) lake[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] = none;
  }
  cases.push_back({"plain around a hole without data", Terrain(lake, 50.0)});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Prepared p = Prepare(c.grid);
    ExpectConsistent(p);
    EXPECT_EQ(p.filled.elevation, p.original.elevation);
    const std::vector<int> steps = StepsToOutlet(p);
    const std::vector<int> nearest = StepsToNearestSeed(c.grid);
    int wrong = 0;
    for (std::size_t at = 0; at < steps.size(); ++at) wrong += c.grid.hasData[at] && steps[at] != nearest[at];
    EXPECT_EQ(wrong, 0) << "cells whose path to an outlet is longer than to the nearest one";
  }
  Prepared level = Prepare(cases[0].grid);
  EXPECT_LE(level.basins.summaries[0].cells, 20);
}

TEST(PrepareFlats, EnclosedFlatDrainsTowardsItsOutletAndAwayFromHigherGround) {
  // A floor at 10 m in a rim at 20 m, open to the east through a cell at 5 m. The
  // floor gathers along its middle row, away from the rim, rather than running
  // along the rim.
  Prepared p = Prepare(Terrain({{20, 20, 20, 20, 20, 20},
                                {20, 10, 10, 10, 10, 20},
                                {20, 10, 10, 10, 10, 5},
                                {20, 10, 10, 10, 10, 20},
                                {20, 20, 20, 20, 20, 20}}));
  ExpectConsistent(p);
  EXPECT_EQ(p.filled.elevation, p.original.elevation);
  std::vector<std::vector<int>> floor;
  for (int r = 1; r <= 3; ++r) {
    floor.emplace_back();
    for (int c = 1; c <= 4; ++c) floor.back().push_back(p.codes[static_cast<std::size_t>(r * 6 + c)]);
  }
  EXPECT_EQ(floor, (std::vector<std::vector<int>>{{4, 4, 3, 4}, {3, 3, 3, 3}, {2, 2, 3, 2}}));
}

TEST(PrepareFlats, FilledDepressionStaysLevelAndDrainsThroughItsSpillPoint) {
  // Two pits (4 m and 6 m) in a floor at 10 m; the spill point is the 9 m notch of
  // the south rim. The fill leaves one flat at 10 m, whose cells all drain.
  Prepared p = Prepare(Terrain({{30, 30, 30, 30, 30, 30, 30},
                                {30, 10, 10, 10, 10, 10, 30},
                                {30, 10, 4, 10, 10, 10, 30},
                                {30, 10, 10, 10, 6, 10, 30},
                                {30, 10, 10, 10, 10, 10, 30},
                                {30, 30, 30, 9, 30, 30, 30}}));
  ExpectConsistent(p);
  for (int r = 1; r <= 4; ++r) {
    for (int c = 1; c <= 5; ++c) EXPECT_EQ(p.filled.elevation[static_cast<std::size_t>(r * 7 + c)], 10.0f);
  }
  ASSERT_EQ(p.basins.summaries.size(), 1u);
  EXPECT_EQ(p.network.accumulation[5 * 7 + 3], 42);
}

// A valley falling 1 m per row to the south edge, blocked near its foot by a dam one
// cell thick and 6 m high behind which lies a hollow of two cells at 22 m (a hollow
// of one cell would be raised to its lowest neighbour first).
std::vector<std::vector<float>> DammedValley() {
  std::vector<std::vector<float>> rows;
  for (int r = 0; r < 9; ++r) {
    rows.emplace_back();
    for (int c = 0; c < 7; ++c) rows.back().push_back(20.0f + 4.0f * std::abs(c - 3) + (8 - r));
  }
  rows[6][3] = 28.0f;  // the dam across the valley floor (22 m there)
  rows[6][2] = 30.0f;
  rows[6][4] = 30.0f;
  rows[5][3] = 22.0f;  // the hollow behind it, below the floor of 23 and 24 m
  rows[4][3] = 22.0f;
  return rows;
}

TEST(PrepareBreach, ChannelThroughTheDamInsteadOfALake) {
  const TerrainGrid valley = Terrain(DammedValley());
  Prepared filled = Prepare(valley);
  Prepared breached = Prepare(valley, kDefaultBreachLength);
  ExpectConsistent(filled);
  ExpectConsistent(breached);
  const auto at = [](int r, int c) { return static_cast<std::size_t>(r * 7 + c); };
  // Filling raises the hollow and the valley above it to the dam's crest.
  EXPECT_EQ(filled.filled.elevation[at(5, 3)], 28.0f);
  EXPECT_EQ(filled.filled.elevation[at(3, 3)], 28.0f);
  // Breaching cuts the dam to the hollow's level and changes nothing else.
  EXPECT_EQ(breached.filled.elevation[at(6, 3)], 22.0f);
  int changed = 0;
  for (std::size_t i = 0; i < valley.elevation.size(); ++i) changed += breached.filled.elevation[i] != valley.elevation[i];
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(breached.codes[at(5, 3)], 5);
  EXPECT_EQ(breached.codes[at(6, 3)], 5);
  EXPECT_EQ(breached.network.accumulation[at(8, 3)], 63);
}

TEST(PrepareBreach, TakesTheCheaperOfTwoWaysOutAndFillsWhatItCannotReach) {
  // A pit of two cells at 1 m in a plateau at 10 m between walls of 40 m (rows 0 and
  // 8); to the west a rim at 12 m four cells thick, to the east one at 20 m two
  // cells thick with a gap at 14 m in row 4. A channel costs the height of its
  // cells above the pit: west 2 x 9 + 4 x 11 = 62, east 3 x 9 + 2 x 13 = 53.
  std::vector<std::vector<float>> rows(9, std::vector<float>(13, 10.0f));
  for (int r = 0; r < 9; ++r) {
    for (int c : {0, 1, 2, 3}) rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] = 12.0f;
    for (int c : {11, 12}) rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] = r == 4 ? 14.0f : 20.0f;
  }
  for (int c = 0; c < 13; ++c) {
    rows[0][static_cast<std::size_t>(c)] = 40.0f;
    rows[8][static_cast<std::size_t>(c)] = 40.0f;
  }
  rows[4][6] = 1.0f;
  rows[4][7] = 1.0f;
  const TerrainGrid plateau = Terrain(rows);
  Prepared p = Prepare(plateau, kDefaultBreachLength);
  ExpectConsistent(p);
  const auto at = [](int r, int c) { return static_cast<std::size_t>(r * 13 + c); };
  EXPECT_EQ(p.filled.elevation[at(4, 11)], 1.0f);
  EXPECT_EQ(p.filled.elevation[at(4, 12)], 1.0f);
  int lowered = 0;
  int raised = 0;
  for (std::size_t i = 0; i < rows.size() * 13; ++i) {
    lowered += p.filled.elevation[i] < plateau.elevation[i];
    raised += p.filled.elevation[i] > plateau.elevation[i];
  }
  EXPECT_EQ(lowered, 5) << "three plateau cells and the gap";
  EXPECT_EQ(raised, 0) << "the plateau drains into the channel";
  EXPECT_EQ(p.basins.riverNumber[at(2, 9)], p.basins.riverNumber[at(4, 12)]);
  EXPECT_EQ(p.basins.riverNumber[at(6, 4)], p.basins.riverNumber[at(4, 12)]);

  // Allowed only 3 cells, the channel reaches no way out: pit and plateau are
  // filled to the west rim.
  Prepared short3 = Prepare(plateau, 3);
  ExpectConsistent(short3);
  EXPECT_EQ(short3.filled.elevation[at(4, 6)], 12.0f);
  EXPECT_EQ(short3.filled.elevation[at(2, 9)], 12.0f);
  EXPECT_EQ(short3.filled.elevation[at(4, 12)], 14.0f);
}

TEST(PrepareSinks, SinkKeepsItsDepressionAndIsAnOutlet) {
  // The pit of the spill-point terrain marked as a real sink: the floor drains into
  // it, nothing is filled, and the sink's basin is separate from the edge's.
  TerrainGrid grid = Terrain({{20, 20, 20, 20, 20},
                              {20, 12, 12, 12, 20},
                              {20, 12, 5, 12, 20},
                              {20, 12, 12, 12, 20},
                              {20, 20, 9, 20, 20}});
  grid.isSink.assign(25, 0);
  grid.isSink[12] = 1;
  for (int breach : {0, kDefaultBreachLength}) {
    SCOPED_TRACE(breach);
    Prepared p = Prepare(grid, breach);
    ExpectConsistent(p);
    EXPECT_EQ(p.filled.elevation, p.original.elevation);
    EXPECT_EQ(p.codes[12], 0);
    // All but the notch and the two rim cells beside it, which drain into the notch.
    EXPECT_EQ(p.network.accumulation[12], 22);
    EXPECT_EQ(p.network.accumulation[22], 3);
    for (int cell : {6, 7, 8, 11, 13, 16, 17, 18}) EXPECT_EQ(p.codes[static_cast<std::size_t>(cell)] != 0, true);
    EXPECT_EQ(p.basins.riverNumber[6], p.basins.riverNumber[12]);
    EXPECT_NE(p.basins.riverNumber[22], p.basins.riverNumber[12]);
  }
}

}  // namespace

}  // namespace runoff
