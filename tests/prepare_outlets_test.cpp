// Basins above chosen outlets and the stream network, on small terrains: where an
// outlet lands, which cells each river takes, which basins may be cut off, and how
// the streams are cut into reaches with their Strahler orders.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "basins.h"
#include "flow_accumulation.h"
#include "flow_directions.h"
#include "outlets.h"
#include "prepare_terrain_support.h"
#include "stream_network.h"

namespace runoff {

namespace {

// Sides falling 3 m per cell to the middle column, which falls 1 m per cell to the
// south edge; it drains east and west into column 2, then south.
TerrainGrid Valley() {
  std::vector<std::vector<float>> rows;
  for (int r = 0; r < 5; ++r) {
    rows.emplace_back();
    for (int c = 0; c < 5; ++c) rows.back().push_back(10.0f + 3.0f * std::abs(c - 2) + (4 - r));
  }
  return Terrain(rows);
}

OutletPoint CentreOf(const TerrainGrid& grid, int row, int column) {
  return {grid.westLongitude + (column + 0.5) * grid.cellSize, grid.northLatitude - (row + 0.5) * grid.cellSize};
}

TEST(PrepareOutlets, PointsLandInTheirCellOrAreRefusedWithTheReason) {
  TerrainGrid grid = Valley();
  grid.hasData[6] = 0;  // row 1, column 1
  struct Case {
    OutletPoint point;
    std::int64_t cell;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {CentreOf(grid, 3, 2), 17, ""},
      {{grid.westLongitude + 2.99 * grid.cellSize, grid.northLatitude - 1.01 * grid.cellSize}, 7, ""},
      {{grid.westLongitude - 0.001, 0.99}, -1, "lies outside the elevation model"},
      {{6.02, grid.northLatitude + 0.0001}, -1, "lies outside the elevation model"},
      {CentreOf(grid, 1, 1), -1, "lies on a cell without data"},
      {CentreOf(grid, 4, 2), -1, "lies on the grid's outer ring, which the simulator does not simulate"},
  };
  for (const Case& c : cases) {
    std::string reason;
    EXPECT_EQ(LocateOutlet(grid, c.point, reason), c.cell) << c.point.longitude << "," << c.point.latitude;
    EXPECT_EQ(reason, c.reason);
  }
}

TEST(PrepareOutlets, SnappingTakesTheLargestAccumulationNearbyOffTheRing) {
  Prepared p = Prepare(Valley());
  const auto at = [](int r, int c) { return std::int64_t{r} * 5 + c; };
  EXPECT_EQ(SnapOutlet(p.filled, p.network, at(2, 1), 0), at(2, 1));
  EXPECT_EQ(SnapOutlet(p.filled, p.network, at(2, 1), 1), at(3, 2));  // (4, 2) lies on the ring
  EXPECT_EQ(SnapOutlet(p.filled, p.network, at(1, 3), 1), at(2, 2));
  EXPECT_EQ(SnapOutlet(p.filled, p.network, at(1, 3), 10), at(3, 2));
}

TEST(PrepareOutlets, NestedOutletsShareTheBasinAndEdgeCellsAreReported) {
  Prepared p = Prepare(Valley());
  const std::vector<std::int64_t> outlets = {3 * 5 + 2, 1 * 5 + 2};
  Basins basins = BasinsAboveOutlets(p.filled, p.codes, p.network, outlets);
  EXPECT_EQ(AsRows(p.filled, basins.riverNumber), (std::vector<std::vector<int>>{
                                                      {2, 2, 2, 2, 2},
                                                      {2, 2, 2, 2, 2},
                                                      {1, 1, 1, 1, 1},
                                                      {1, 1, 1, 1, 1},
                                                      {-1, -1, -1, -1, -1}}));
  ASSERT_EQ(basins.summaries.size(), 2u);
  const std::string list = FormatRiverList(basins.summaries, 1);
  EXPECT_EQ(list.substr(0, 13), "1 3 2 10 6 4 ");
  EXPECT_EQ(list.substr(list.find('\n') + 1, 13), "2 3 4 10 3 4 ");
  EXPECT_EQ(basins.summaries[0].gaugeElevation, 11.0);
  const std::vector<EdgeContact> contacts = EdgeContacts(p.filled, basins, outlets);
  EXPECT_EQ(FormatEdgeContacts(p.filled, contacts), "1 4 1 3\n2 7 1 5\n");

  // One outlet: the whole basin above it, nothing below.
  Basins one = BasinsAboveOutlets(p.filled, p.codes, p.network, {2 * 5 + 2});
  EXPECT_EQ(one.summaries[0].cells, 15);
  EXPECT_EQ(std::count(one.riverNumber.begin(), one.riverNumber.end(), -1), 10);
}

TEST(PrepareStreams, ReachesRunBetweenConfluencesWithTheirStrahlerOrders) {
  // Two headwaters from the north meet at (2, 2); a side stream from the east joins
  // at (3, 2); the river leaves at (4, 2). Every other cell is an outlet of its own.
  TerrainGrid grid = MakeTerrainGrid(5, 5);
  grid.northLatitude = 1.0;
  std::vector<std::uint8_t> codes(25, 0);
  const auto at = [](int r, int c) { return static_cast<std::size_t>(r * 5 + c); };
  codes[at(0, 1)] = 5;
  codes[at(1, 1)] = 4;
  codes[at(0, 3)] = 5;
  codes[at(1, 3)] = 6;
  codes[at(2, 2)] = 5;
  codes[at(3, 3)] = 7;
  codes[at(3, 2)] = 5;
  FlowNetwork network = AccumulateFlow(grid, codes, nullptr);
  Basins basins = DelineateBasins(grid, codes, network, nullptr);
  std::vector<std::uint8_t> listed(basins.summaries.size() + 1, 1);
  const CellGeometry geometry = MakeCellGeometry(grid);
  struct Expected {
    std::vector<std::int32_t> cells;
    int order;
    std::int32_t accumulation;
  };
  struct Case {
    int minCells;
    std::vector<Expected> reaches;  // in the order of their first cell
  };
  const std::vector<Case> cases = {
      {1,
       {{{1, 6, 12}, 1, 2}, {{3, 8, 12}, 1, 2}, {{12, 17}, 2, 5}, {{17, 22}, 2, 8}, {{18, 17}, 1, 1}}},
      {2, {{{6, 12}, 1, 2}, {{8, 12}, 1, 2}, {{12, 17, 22}, 2, 8}}},
      {6, {{{17, 22}, 1, 8}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.minCells);
    const std::vector<StreamReach> reaches = TraceStreams(grid, codes, network, basins, listed, c.minCells);
    ASSERT_EQ(reaches.size(), c.reaches.size());
    for (std::size_t i = 0; i < reaches.size(); ++i) {
      EXPECT_EQ(reaches[i].cells, c.reaches[i].cells) << i;
      EXPECT_EQ(reaches[i].strahlerOrder, c.reaches[i].order) << i;
      EXPECT_EQ(reaches[i].accumulation, c.reaches[i].accumulation) << i;
      EXPECT_EQ(reaches[i].riverNumber, basins.riverNumber[static_cast<std::size_t>(c.reaches[i].cells[0])]);
    }
  }
  const std::vector<StreamReach> two = TraceStreams(grid, codes, network, basins, listed, 2);
  EXPECT_NEAR(two[0].lengthKm, geometry.diagonal[1] / 1000, 1e-12);
  EXPECT_NEAR(two[2].lengthKm, 2 * 0.9266, 1e-12);
  // A river left out of the list has no streams.
  listed[static_cast<std::size_t>(basins.riverNumber[22])] = 0;
  EXPECT_TRUE(TraceStreams(grid, codes, network, basins, listed, 1).size() < 5);
  EXPECT_EQ(TraceStreams(grid, codes, network, basins, listed, 2).size(), 0u);
}

}  // namespace

}  // namespace runoff
