// Basin preparation on small hand-made terrains: depression filling, D8 directions,
// accumulation and basins, checked against values worked out by hand, plus the
// invariants every prepared basin must keep (each cell drains to a strictly lower
// cell, accumulations grow downstream, a basin is closed under the flow).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "basins.h"
#include "d8_codes.h"
#include "depression_fill.h"
#include "flat_drainage.h"
#include "flow_accumulation.h"
#include "flow_directions.h"
#include "rain_file.h"
#include "run_folder.h"
#include "run_parameters_text.h"
#include "prepare_terrain_support.h"
#include "terrain_grid.h"
#include "test_support.h"
#include "text_scanner.h"

namespace runoff {

namespace {

TEST(PrepareTerrain, TiltedPlaneDrainsDownTheSteepestSlopeWithoutFilling) {
  // Falls 2 m per cell to the west and 1 m per cell to the north: north-west is the
  // steepest drop inside, the edges lead along row 0 and column 0 to the corner.
  std::vector<std::vector<float>> rows;
  for (int r = 0; r < 4; ++r) {
    rows.emplace_back();
    for (int c = 0; c < 5; ++c) rows.back().push_back(10.0f + 2.0f * c + 1.0f * r);
  }
  Prepared p = Prepare(Terrain(rows));
  ExpectConsistent(p);
  EXPECT_EQ(p.filled.elevation, p.original.elevation);
  EXPECT_EQ(AsRows(p.filled, p.codes), (std::vector<std::vector<int>>{
                                           {0, 7, 7, 7, 7},
                                           {1, 8, 8, 8, 8},
                                           {1, 8, 8, 8, 8},
                                           {1, 8, 8, 8, 8}}));
  EXPECT_EQ(AsRows(p.filled, p.network.accumulation), (std::vector<std::vector<int>>{
                                                          {20, 10, 6, 3, 1},
                                                          {6, 3, 3, 2, 1},
                                                          {3, 2, 2, 2, 1},
                                                          {1, 1, 1, 1, 1}}));
  ASSERT_EQ(p.basins.summaries.size(), 1u);
  const BasinSummary& basin = p.basins.summaries[0];
  EXPECT_EQ(basin.cells, 20);
  EXPECT_EQ(basin.simulatedCells, 6);  // rows 1-2, columns 1-3
  EXPECT_EQ(basin.longestPath, 5);     // (3,4) (2,3) (1,2) (0,1) (0,0)
  // The outlet is the north-west corner, on the outer ring: the gauge is the inner
  // cell with the most cells above it, (1,1) with 3, at column 2, row 3 from the south.
  EXPECT_EQ(basin.gaugeColumn, 2);
  EXPECT_EQ(basin.gaugeRow, 3);
  EXPECT_EQ(basin.gaugeElevation, 13.0);
}

TEST(PrepareTerrain, PitIsFilledToItsSpillPointAndDrainsThroughIt) {
  // A rim at 20 m with a notch at 9 m on the south edge, an inner floor at 12 m and
  // a pit of 5 m in the middle.
  Prepared p = Prepare(Terrain({{20, 20, 20, 20, 20},
                                {20, 12, 12, 12, 20},
                                {20, 12, 5, 12, 20},
                                {20, 12, 12, 12, 20},
                                {20, 20, 9, 20, 20}}));
  ExpectConsistent(p);
  const auto at = [&](int r, int c) { return static_cast<std::size_t>(r * 5 + c); };
  // The pit rises to the floor's level, which stays level: 12 m.
  for (int r = 1; r <= 3; ++r) {
    for (int c = 1; c <= 3; ++c) EXPECT_EQ(p.filled.elevation[at(r, c)], 12.0f);
  }
  EXPECT_EQ(p.codes[at(2, 2)], 5);  // straight south across the floor, to the notch's row
  EXPECT_EQ(p.codes[at(3, 1)], 4);
  EXPECT_EQ(p.codes[at(3, 2)], 5);
  EXPECT_EQ(p.codes[at(3, 3)], 6);
  EXPECT_EQ(p.codes[at(4, 2)], 0);
  EXPECT_EQ(p.codes[at(0, 0)], 4);  // even the rim drains inward, not off the grid
  ASSERT_EQ(p.basins.summaries.size(), 1u);
  EXPECT_EQ(p.network.accumulation[at(4, 2)], 25);
  // The outlet lies on the outer ring; the gauge is a floor cell beside it (which
  // one depends on how the flood sloped the floor).
  EXPECT_EQ(p.basins.summaries[0].gaugeRow, 2);
  EXPECT_EQ(p.basins.summaries[0].gaugeElevation, 12.0);
}

TEST(PrepareTerrain, FlatDrainsToItsOnlyOutlet) {
  // A dead-level floor at 10 m inside a rim at 20 m, open at one cell of the east
  // edge (9 m). Only the three floor cells beside the opening have a lower neighbour.
  std::vector<std::vector<float>> rows(7, std::vector<float>(7, 20.0f));
  for (int r = 1; r <= 5; ++r) {
    for (int c = 1; c <= 5; ++c) rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] = 10.0f;
  }
  rows[3][6] = 9.0f;
  Prepared p = Prepare(Terrain(rows));
  ExpectConsistent(p);
  const auto at = [&](int r, int c) { return static_cast<std::size_t>(r * 7 + c); };
  ASSERT_EQ(p.basins.summaries.size(), 1u);
  EXPECT_EQ(p.network.accumulation[at(3, 6)], 49);
  // The floor keeps its level; its cells drain across it toward the opening.
  EXPECT_EQ(p.filled.elevation, p.original.elevation);
  EXPECT_EQ(p.codes[at(3, 5)], 3);
  EXPECT_EQ(p.codes[at(3, 1)], 3);
  EXPECT_EQ(p.basins.summaries[0].longestPath, 7);
}

TEST(PrepareTerrain, CellsNextToANoDataHoleDrainIntoItWhenNothingIsLower) {
  // A cone rising 1 m per step away from a hole without data in the middle.
  const float hole = NAN;
  Prepared p = Prepare(Terrain({{14, 13, 12, 13, 14},
                                {13, 12, 11, 12, 13},
                                {12, 11, hole, 11, 12},
                                {13, 12, 11, 12, 13},
                                {14, 13, 12, 13, 14}}));
  ExpectConsistent(p);
  const auto at = [&](int r, int c) { return static_cast<std::size_t>(r * 5 + c); };
  EXPECT_EQ(p.filled.elevation, p.original.elevation);
  for (auto [r, c] : {std::pair{1, 2}, {2, 1}, {2, 3}, {3, 2}}) EXPECT_EQ(p.codes[at(r, c)], 0);
  // A diagonal neighbour of the hole has two neighbours 1 m lower; east-west is
  // shorter than north-south (926.6 m x cos(latitude)), so east or west wins.
  EXPECT_EQ(p.codes[at(1, 1)], 3);
  EXPECT_EQ(p.codes[at(1, 3)], 7);
  EXPECT_EQ(p.codes[at(0, 0)], 4);  // diagonal: 2 m over 1310 m beats 1 m over 926.6 m
  EXPECT_EQ(p.basins.riverNumber[at(2, 2)], -1);
  ASSERT_EQ(p.basins.summaries.size(), 4u);
  int cells = 0;
  for (const BasinSummary& basin : p.basins.summaries) cells += basin.cells;
  EXPECT_EQ(cells, 24);
}

TEST(PrepareTerrain, ValleyLeavesThroughAnEdgeOutlet) {
  // Sides falling 3 m per cell toward the middle column, which falls 1 m per cell to
  // the south edge.
  std::vector<std::vector<float>> rows;
  for (int r = 0; r < 5; ++r) {
    rows.emplace_back();
    for (int c = 0; c < 5; ++c) rows.back().push_back(10.0f + 3.0f * std::abs(c - 2) + (4 - r));
  }
  Prepared p = Prepare(Terrain(rows));
  ExpectConsistent(p);
  EXPECT_EQ(p.filled.elevation, p.original.elevation);
  EXPECT_EQ(AsRows(p.filled, p.codes), (std::vector<std::vector<int>>{
                                           {3, 3, 5, 7, 7},
                                           {3, 3, 5, 7, 7},
                                           {3, 3, 5, 7, 7},
                                           {3, 3, 5, 7, 7},
                                           {3, 3, 0, 7, 7}}));
  EXPECT_EQ(AsRows(p.filled, p.network.accumulation), (std::vector<std::vector<int>>{
                                                          {1, 2, 5, 2, 1},
                                                          {1, 2, 10, 2, 1},
                                                          {1, 2, 15, 2, 1},
                                                          {1, 2, 20, 2, 1},
                                                          {1, 2, 25, 2, 1}}));
  ASSERT_EQ(p.basins.summaries.size(), 1u);
  const BasinSummary& basin = p.basins.summaries[0];
  EXPECT_EQ(basin.cells, 25);
  EXPECT_EQ(basin.simulatedCells, 9);
  EXPECT_EQ(basin.longestPath, 7);
  EXPECT_EQ(basin.gaugeColumn, 3);  // (3,2): the last inner cell above the outlet
  EXPECT_EQ(basin.gaugeRow, 2);
  EXPECT_EQ(basin.gaugeElevation, 11.0);
  // 25 cells of 0.9266 km x 0.9266 km x cos(latitude), rows centred 0.99583 to
  // 0.9625 degrees north: 25 x 0.858588 x 0.99985 km2.
  EXPECT_NEAR(basin.areaSquareKm, 21.461554163, 1e-9);
}

TEST(PrepareTerrain, EastWestDistanceShrinksWithLatitude) {
  // The middle cell can fall 1 m to the north or 0.6 m to the west. Near the
  // equator north is steeper; at 60 degrees a cell is half as wide, and west wins.
  const std::vector<std::vector<float>> rows = {{20, 9, 20}, {9.4f, 10, 20}, {20, 20, 20}};
  EXPECT_EQ(Prepare(Terrain(rows, 1.0)).codes[4], 1);
  EXPECT_EQ(Prepare(Terrain(rows, 60.0 + 1.5 / 120)).codes[4], 7);
  CellGeometry geometry = MakeCellGeometry(Terrain(rows, 60.0 + 1.5 / 120));
  EXPECT_NEAR(geometry.eastWest[1], 463.3, 1e-9);
  EXPECT_NEAR(geometry.diagonal[1], 1035.9702939757, 1e-9);  // 463.3 x sqrt(5)
}

TEST(PrepareTerrain, BasinsAreNumberedLargestFirstAndListedFromTheMinimumSize) {
  // Rows falling 2 m per cell to the west; row 3 has no data but for a low cell in
  // the east that takes two cells of row 2. Basins: rows 0 and 1 (5 cells each),
  // the rest of row 2 (3 cells) and the low cell's (3 cells).
  const float none = NAN;
  Prepared p = Prepare(Terrain({{10, 12, 14, 16, 18},
                                {10, 12, 14, 16, 18},
                                {10, 12, 14, 16, 18},
                                {none, none, none, none, 5}}));
  ExpectConsistent(p);
  std::vector<int> sizes;
  for (const BasinSummary& basin : p.basins.summaries) sizes.push_back(basin.cells);
  EXPECT_EQ(sizes, (std::vector<int>{5, 5, 3, 3}));
  // Equal sizes go by the outlet's place: north first, then west.
  EXPECT_EQ(AsRows(p.filled, p.basins.riverNumber), (std::vector<std::vector<int>>{
                                                        {1, 1, 1, 1, 1},
                                                        {2, 2, 2, 2, 2},
                                                        {3, 3, 3, 4, 4},
                                                        {-1, -1, -1, -1, 4}}));
  const std::string list = FormatRiverList(p.basins.summaries, 4);
  // River 1 lies wholly on the outer ring: no gauge, no simulated cell.
  EXPECT_EQ(list.substr(0, list.find('\n')).substr(0, 12), "1 0 0 5 0 5 ");
  // River 2 is row 1, centred at 0.9875 degrees north; its area is the model's of
  // its 3 inner cells: 3 x 0.9266 x 0.9266 x cos(0.9875 x 3.14 / 180) = 2.575 km2
  // (its 5 cells with the true pi would be 4.292 km2).
  EXPECT_EQ(list.substr(list.find('\n') + 1), "2 2 3 5 3 5 2.575 12.00\n")
      << "river, gauge column and row, cells, inner cells, longest path, km2, metres";
  const std::string all = FormatRiverList(p.basins.summaries, 3);
  EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 4);
}

TEST(PrepareDirections, EsriCodesConvertToTheSameNeighbourForAllEightDirections) {
  struct Case {
    int esri;
    int rowStep;
    int columnStep;
  };
  const Case cases[] = {{1, 0, 1},   {2, 1, 1},    {4, 1, 0},   {8, 1, -1},
                        {16, 0, -1}, {32, -1, -1}, {64, -1, 0}, {128, -1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE("esri " + std::to_string(c.esri));
    const int code = ToSystemCode(c.esri, DirectionCodes::Esri);
    ASSERT_GE(code, 1);
    ASSERT_LE(code, 8);
    EXPECT_EQ(kRowStep[code], c.rowStep);
    EXPECT_EQ(kColumnStep[code], c.columnStep);
    EXPECT_EQ(ToEsriCode(code), c.esri);
    EXPECT_EQ(ToSystemCode(code, DirectionCodes::System), code);
  }
  EXPECT_EQ(ToSystemCode(0, DirectionCodes::Esri), 0);
  EXPECT_EQ(ToSystemCode(0, DirectionCodes::System), 0);
  for (int bad : {-1, 3, 5, 9, 255, 256}) EXPECT_EQ(ToSystemCode(bad, DirectionCodes::Esri), -1) << bad;
  for (int bad : {-1, 9, 16, 255}) EXPECT_EQ(ToSystemCode(bad, DirectionCodes::System), -1) << bad;
}

TEST(PrepareDirections, ImportedCodesGiveTheDerivedNetwork) {
  std::vector<std::vector<float>> rows;
  for (int r = 0; r < 4; ++r) {
    rows.emplace_back();
    for (int c = 0; c < 5; ++c) rows.back().push_back(10.0f + 2.0f * c + 1.0f * r);
  }
  Prepared derived = Prepare(Terrain(rows));
  std::vector<std::int64_t> esri(derived.codes.size());
  for (std::size_t i = 0; i < esri.size(); ++i) esri[i] = ToEsriCode(derived.codes[i]);
  std::vector<std::uint8_t> present(esri.size(), 1);
  ImportedDirections imported = ImportDirections(derived.filled, esri, present, DirectionCodes::Esri);
  EXPECT_EQ(imported.badCells, 0);
  EXPECT_EQ(imported.codes, derived.codes);

  // Codes pointing off the grid or into a cell without data become outlets.
  TerrainGrid holed = derived.filled;
  holed.hasData[7] = 0;  // row 1, column 2
  std::vector<std::int64_t> system(esri.size(), 7);
  system[0] = 1;   // north, off the grid
  system[8] = 7;   // into the hole
  system[12] = 9;  // no code
  present[13] = 0; // no value
  imported = ImportDirections(holed, system, present, DirectionCodes::System);
  EXPECT_EQ(imported.codes[0], 0);
  EXPECT_EQ(imported.codes[8], 0);
  EXPECT_EQ(imported.codes[7], 0);
  EXPECT_EQ(imported.codes[10], 0);  // column 0 pointing west
  EXPECT_EQ(imported.outwardCells, 5);  // (0,0) and the four of column 0 or beside the hole
  EXPECT_EQ(imported.badCells, 2);
  EXPECT_EQ(imported.firstBadCell, 12);
  EXPECT_EQ(imported.firstBadValue, 9);
  EXPECT_FALSE(imported.firstBadMissing);
}

TEST(PrepareDirections, LoopIsFound) {
  TerrainGrid grid = MakeTerrainGrid(3, 4);
  std::vector<std::uint8_t> codes(12, 0);
  codes[5] = 3;  // (1,1) east to (1,2)
  codes[6] = 7;  // and back
  codes[4] = 3;  // (1,0) into the loop
  FlowNetwork network = AccumulateFlow(grid, codes, nullptr);
  EXPECT_EQ(network.loopCell, 5);
  EXPECT_EQ(network.order.size(), 10u);
}

TEST(PrepareRunFolder, RastersStartWithTheSouthernRowAndLittleEndianValues) {
  const std::string folder = MakeScratchFolder("prepare_raster");
  TerrainGrid grid = MakeTerrainGrid(2, 3);
  WriteInt32Raster(folder + "/a.bin", grid, {1, 2, 3, 4, 5, -1});
  const std::string bytes = ReadWholeFile(folder + "/a.bin");
  const std::string expected("\x04\0\0\0\x05\0\0\0\xff\xff\xff\xff\x01\0\0\0\x02\0\0\0\x03\0\0\0", 24);
  EXPECT_EQ(bytes, expected);
  WriteFloat32Raster(folder + "/b.bin", grid, {1, 2, 3, 4, 5, kNoDataElevation});
  EXPECT_EQ(ReadFloat32File(folder + "/b.bin"), (std::vector<float>{4, 5, -9999.0f, 1, 2, 3}));
  RemoveTree(folder);
}

TEST(PrepareRunFolder, ParameterFileHoldsTheStudyAreaAndReadsBackExactly) {
  TerrainGrid grid = MakeTerrainGrid(90, 95);
  grid.westLongitude = 5.741666666667;
  grid.northLatitude = 50.191666666667;
  std::vector<std::string> values = DefaultParameterValues(grid);
  ASSERT_EQ(values.size(), 22u);
  EXPECT_EQ(values[0], "95");
  EXPECT_EQ(values[1], "90");
  const std::string text = FormatParameterFile(values);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 22);

  TextScanner scanner;
  OpenTextScannerOnText(scanner, text);
  int columns = 0, rows = 0, inputColumns = 0, inputRows = 0, days = 0;
  float west = 0, south = 0;
  double spacingX = 0, spacingY = 0, pointX = 0, pointY = 0;
  ASSERT_TRUE(ScanInt(scanner, columns) && ScanInt(scanner, rows) && ScanFloat(scanner, west) &&
              ScanFloat(scanner, south) && ScanInt(scanner, inputColumns) &&
              ScanInt(scanner, inputRows) && ScanDouble(scanner, spacingX) &&
              ScanDouble(scanner, spacingY) && ScanDouble(scanner, pointX) &&
              ScanDouble(scanner, pointY) && ScanInt(scanner, days));
  EXPECT_EQ(west, static_cast<float>(5.741666666667));
  EXPECT_EQ(south, 49.441666666667f);  // 90 rows of 1/120 degree south of 50.191666666667
  // The default rain grid is one point in the middle of the study area.
  EXPECT_EQ(inputColumns, 1);
  EXPECT_NEAR(pointX, 6.1375, 1e-9);           // 95 / 2 columns east of 5.741666666667
  EXPECT_NEAR(pointY, 49.816666666667, 1e-9);  // 90 / 2 rows south of 50.191666666667
  EXPECT_EQ(days, 1);
  double rest = 0;
  int count = 11;
  while (ScanDouble(scanner, rest)) ++count;
  EXPECT_EQ(count, 22);
}

TEST(PrepareRain, RainFileListsHoursWithDatesAndRowsFromTheNorth) {
  RainStack stack;
  stack.columns = 3;
  stack.rows = 2;
  stack.hours = 48;
  stack.westLongitude = 5.65;
  stack.northLatitude = 50.25;
  stack.cellSizeX = 0.05;
  stack.cellSizeY = 0.1;
  for (int h = 0; h < 48; ++h) {
    for (int v = 0; v < 6; ++v) stack.values.push_back(h == 24 ? 0.1f * v + 1e-6f : 0.0f);
  }
  std::vector<std::string> grid = RainGridParameterValues(stack);
  EXPECT_EQ(grid, (std::vector<std::string>{"3", "2", "0.05", "0.1", "5.675", "50.1", "2"}));

  const std::string text = FormatRainFile(stack, CivilDate{2021, 1, 31});
  EXPECT_EQ(text.substr(0, 36), "2021 1 31 1 0 0\n0 0 0\n0 0 0\n2021 1 3");
  const std::size_t day2 = text.find("2021 2 1 1 0 0\n");
  ASSERT_NE(day2, std::string::npos);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 48 * 3);

  // The simulator reads the north row first; every value reads back bit for bit.
  TextScanner scanner;
  OpenTextScannerOnText(scanner, text.substr(day2));
  int heading = 0;
  for (int i = 0; i < 6; ++i) ASSERT_TRUE(ScanInt(scanner, heading));
  for (int v = 0; v < 6; ++v) {
    float value = -1;
    ASSERT_TRUE(ScanFloat(scanner, value));
    EXPECT_EQ(value, 0.1f * v + 1e-6f);
  }
}

TEST(PrepareRain, MissingAndNegativeRainBecomesZero) {
  std::vector<float> values = {1.5f, -9999.0f, NAN, -0.5f, 0.0f, 3.0f};
  EXPECT_EQ(ClearMissingRain(values.data(), values.size(), true, -9999.0), 3);
  EXPECT_EQ(values, (std::vector<float>{1.5f, 0, 0, 0, 0, 3.0f}));
  values = {3.0f, 2.0f};
  EXPECT_EQ(ClearMissingRain(values.data(), values.size(), true, 3.0), 1);
  EXPECT_EQ(values[0], 0.0f);
}

TEST(PrepareRain, DatesRollOverMonthsAndLeapDays) {
  CivilDate date;
  ASSERT_TRUE(ParseDate("2024-02-28", date));
  CivilDate next = AddDays(date, 1);
  EXPECT_EQ((std::vector<int>{next.year, next.month, next.day}), (std::vector<int>{2024, 2, 29}));
  next = AddDays(date, 2);
  EXPECT_EQ((std::vector<int>{next.year, next.month, next.day}), (std::vector<int>{2024, 3, 1}));
  for (const char* bad : {"2023-02-29", "2021-13-01", "21-01-01", "2021-1-01", "2021-01-01x", ""}) {
    EXPECT_FALSE(ParseDate(bad, date)) << bad;
  }
}

}  // namespace

}  // namespace runoff
