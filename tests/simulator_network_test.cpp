// The river list and the cell network: the program's count line and stops for the
// river list and the four rasters, and, called directly, the placing of the cells,
// their D8 links, the upstream lists, the classification and the processing levels.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "cell_grid.h"
#include "generated_basin.h"
#include "processing_levels.h"
#include "rain_grid.h"
#include "river_list.h"
#include "simulation.h"
#include "test_support.h"

namespace runoff {

namespace {

// ---------------------------------------------------------------------------
// The program, in a generated run folder of 6 x 7 cells.

// What the program prints after the parameter echo.
std::string AfterEcho(const std::string& output) {
  // The last echo line is found by its label only, so its value may vary between tests, and the
  // text is cut behind that line's break. Without the label the whole output comes back under "(no
  // echo)", which makes the caller's comparison fail and shows what was printed.
  const std::size_t line = output.find("  Initial runoff height [mm/hr] : ");
  if (line == std::string::npos) return "(no echo)\n" + output;
  return output.substr(output.find('\n', line) + 1);
}

bool StartsWith(const std::string& text, const std::string& start) {
  // The compare is limited to the length of the start, and a text shorter than that counts as
  // unequal instead of raising an error.
  return text.compare(0, start.size(), start) == 0;
}

// Each test gets a run folder of its own. A test either changes the run in memory and calls
// Write(), or overwrites or removes single files in the folder after SetUp() has written it.
class NetworkRun : public testing::Test {
 protected:
  void SetUp() override {
    folder = MakeScratchFolder("network");
    run.parameters.areaRows = 6;
    run.parameters.areaColumns = 7;
    run.basin = GenerateBasin(6, 7, BasinOptions{});
    Write();
  }
  void TearDown() override {
    // A failed test leaves its folder behind, with the input files that led to the failure.
    if (!HasFailure()) RemoveTree(folder);
  }
  // Changes to the run reach the disk only through this call. It also brings back files that a
  // test has cut or removed directly, which the raster order test needs between its cases.
  void Write() { RewriteRunFolder(folder, run); }
  void WriteRiverList(const std::string& text) {
    WriteTextFile(folder + "/topoData/riverNumList.dat", text);
  }
  std::string Raster(const std::string& name) { return folder + "/topoData/" + name; }
  ProgramResult Run() { return RunProgram(RUNOFF_SIMULATION_PATH, folder); }

  RunFolder run;
  std::string folder;
};

TEST_F(NetworkRun, RiverListCountsItsNonBlankLines) {
  struct Case {
    const char* text;
    int count;
  };
  // A line of blanks, tabs, form feeds or a lone carriage return is not counted, and a last line
  // without a break is. The list is not checked for sense here: a repeated number and a negative
  // one both count, so the last case gives 3.
  const Case cases[] = {
      {"", 0},
      {"100 0 0 0 0 0 0.0 0.0", 1},
      {"100 0 0 0 0 0 0.0 0.0\n", 1},
      {"100 1 2 3 4 5 6.5 -7e2\r\n101 0 0 0 0 0 0 0\r\n", 2},
      {"\n  \n100 0 0 0 0 0 0.0 0.0\n\t\n\n101 0 0 0 0 0 0.0 0.0\n \r\n\v\f\n   ", 2},
      {"100 0 0 0 0 0 0.0 0.0\n100 0 0 0 0 0 0.0 0.0\n-5 0 0 0 0 0 0.0 0.0\n", 3},
  };
  for (const Case& c : cases) {
    WriteRiverList(c.text);
    const ProgramResult result = Run();
    EXPECT_EQ(result.status, 0) << c.text;
    // The expected text runs on into the start of the level line, so a blank line must follow the
    // count and the run must have got past the river list and the rasters.
    const std::string expected =
        "Number of rivers for simulation : " + std::to_string(c.count) + "\n\n*** Number of";
    EXPECT_TRUE(StartsWith(AfterEcho(result.output), expected)) << c.text << "\n" << result.output;
  }
}

TEST_F(NetworkRun, RiverListLineThatIsNotARecordStops) {
  struct Case {
    const char* text;
    // Counts the non-blank lines including the bad one, since the program prints the count before
    // it reports the line.
    int count;  // the count line comes first
    int line;
  };
  const Case cases[] = {
      {"100 0 0 0 0 0 0.0\n", 1, 1},                              // seven numbers
      {"\n\n100 0 0 0 0 0 0.0 0.0 9\n", 1, 3},                    // nine, after blank lines
      {"100 0 0 0\n0 0 0.0 0.0\n", 2, 1},                         // a record over two lines
      {"100 0 0 0 0 0.5 0.0 0.0\n", 1, 1},                        // a real among the integers
      {"river 0 0 0 0 0 0.0 0.0\n", 1, 1},
      {"100 0 0 0 0 0 0.0 x\n", 1, 1},
      {"100 0 0 0 0 0 0.0 1e\n", 1, 1},
      {"100 0 0 0 0 0 0.0 0.0 # comment\n", 1, 1},
      {"100 0 0 0 0 0 0.0 0.0\n101 0 0 0 0 0 0.0 0.0\n \n102 0 0 0 0 0 0.0\n", 3, 4},
      {"100 0 0 0 0 0 0.0 0.0\n\n99999999999 0 0 0 0 0 0.0 0.0", 2, 3},
  };
  for (const Case& c : cases) {
    WriteRiverList(c.text);
    const ProgramResult result = Run();
    EXPECT_EQ(result.status, 1) << c.text;
    // The comparison covers the whole rest of the output, so nothing may be printed after the
    // message, and no raster may be reported.
    EXPECT_EQ(AfterEcho(result.output), "Number of rivers for simulation : " +
                                            std::to_string(c.count) + "\n\nriverNumList.dat: line " +
                                            std::to_string(c.line) +
                                            " does not hold eight numbers.\n")
        << c.text;
  }
}

TEST_F(NetworkRun, MissingRiverListStops) {
  RemoveTree(folder + "/topoData/riverNumList.dat");
  const ProgramResult result = Run();
  EXPECT_EQ(result.status, 1);
  // Unlike the case of a bad line, no count line comes first, because there is no list to count.
  EXPECT_EQ(AfterEcho(result.output), "riverNumList.dat cannot open.\n");
}

// Listed in the order in which the program opens them, which the order test below pins down.
const char* const kRasters[] = {"modDem.bin", "flowDir.bin", "flowAcc.bin", "riverNum.bin"};

TEST_F(NetworkRun, RasterThatIsMissingOrShortStops) {
  // Each raster holds one value of 4 bytes per cell, so 6 x 7 cells take 168 bytes.
  const std::size_t bytes = 4 * 6 * 7;
  const std::string countLine = "Number of rivers for simulation : 2\n\n";
  for (const char* name : kRasters) {
    // The full content is kept to cut the short variants from it and to put the raster back before
    // the next one is tried. Otherwise an earlier raster would still be broken and its message
    // would come first.
    const std::string whole = ReadWholeFile(Raster(name));
    ASSERT_EQ(whole.size(), bytes);
    struct Variant {
      const char* label;
      bool present;
      std::string content;
      std::string message;
    };
    // With one byte missing, 167 bytes still hold 41 whole values and three bytes of the last.
    // That incomplete value must count as missing too.
    const Variant variants[] = {
        {"missing", false, "", std::string(name) + " cannot open.\n"},
        {"empty", true, "", std::string(name) + " is shorter than the study area.\n"},
        {"one value short", true, whole.substr(0, bytes - 4),
         std::string(name) + " is shorter than the study area.\n"},
        {"one byte short", true, whole.substr(0, bytes - 1),
         std::string(name) + " is shorter than the study area.\n"},
    };
    for (const Variant& v : variants) {
      // The file is removed in all variants and written again only where it should be present, so
      // the missing variant really has no file.
      RemoveTree(Raster(name));
      if (v.present) WriteTextFile(Raster(name), v.content);
      const ProgramResult result = Run();
      EXPECT_EQ(result.status, 1) << name << ", " << v.label;
      EXPECT_EQ(AfterEcho(result.output), countLine + v.message) << name << ", " << v.label;
      // The stop comes before any results are put in place.
      EXPECT_FALSE(FileExists(folder + "/output/dischargeHourly.bin"));
    }
    WriteTextFile(Raster(name), whole);
  }
}

TEST_F(NetworkRun, RastersAreCheckedRightAfterOpeningInTheirOrder) {
  const std::string countLine = "Number of rivers for simulation : 2\n\n";
  struct Case {
    const char* shortened;  // written with one value too few
    const char* missing;
    const char* message;
  };
  // Each case breaks two rasters at once, and the message shows which is noticed first. In the
  // first three the short raster comes just before the missing one, so its length must be checked
  // before the next file is opened. In the last two the missing raster comes earlier in the order
  // and wins.
  const Case cases[] = {
      {"modDem.bin", "flowDir.bin", "modDem.bin is shorter than the study area.\n"},
      {"flowDir.bin", "flowAcc.bin", "flowDir.bin is shorter than the study area.\n"},
      {"flowAcc.bin", "riverNum.bin", "flowAcc.bin is shorter than the study area.\n"},
      {"riverNum.bin", "flowDir.bin", "flowDir.bin cannot open.\n"},
      {"flowAcc.bin", "modDem.bin", "modDem.bin cannot open.\n"},
  };
  for (const Case& c : cases) {
    // Restores the two rasters broken by the case before.
    Write();
    const std::string whole = ReadWholeFile(Raster(c.shortened));
    // Four bytes less is one value less: 164 bytes instead of 168.
    WriteTextFile(Raster(c.shortened), whole.substr(0, whole.size() - 4));
    RemoveTree(Raster(c.missing));
    const ProgramResult result = Run();
    EXPECT_EQ(result.status, 1) << c.message;
    EXPECT_EQ(AfterEcho(result.output), countLine + c.message);
  }
}

TEST_F(NetworkRun, BytesAfterTheStudyAreaAreIgnored) {
  const ProgramResult reference = Run();
  ASSERT_EQ(reference.status, 0);
  // Both results are read before the second run, which writes to the same names.
  const std::string hourly = ReadWholeFile(folder + "/output/dischargeHourly.bin");
  const std::string daily = ReadWholeFile(folder + "/output/dischargeDaily.bin");
  // Seven columns of 4 bytes make the 28 bytes of a further row, and the three stray bytes leave a
  // length that is no multiple of 4. The old content is read completely before the file is
  // rewritten.
  for (const char* name : kRasters) {
    // A further row of other values and three stray bytes.
    WriteTextFile(Raster(name), ReadWholeFile(Raster(name)) + std::string(28, '\x07') + "abc");
  }
  const ProgramResult result = Run();
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, reference.output);
  // Comparing inside EXPECT_TRUE keeps the binary content out of a failure message.
  EXPECT_TRUE(ReadWholeFile(folder + "/output/dischargeHourly.bin") == hourly);
  EXPECT_TRUE(ReadWholeFile(folder + "/output/dischargeDaily.bin") == daily);
}

TEST_F(NetworkRun, FlowDirectionOfASetUpCellMustBeAD8Code) {
  struct Code {
    int row, column, code;  // row 0 in the north
  };
  struct Case {
    std::vector<Code> codes;
    const char* message;  // empty: the run completes
  };
  const int border = -1;  // marks a cell to be taken out of every river
  // The messages count rows from the south and columns from the west, both from 1: row 1 of 6 here
  // is row 6 - 1 = 5, and column 2 is column 3. In the second case codes 16 and 128 share a row,
  // and the western one is reported although it is listed later. In the third, 0 and 8 are the
  // ends of the accepted codes, while 64 and -2 lie on the edge of the area and INT_MIN in a cell
  // without a river.
  const std::vector<Case> cases = {
      {{{1, 2, 9}}, "flowDir.bin: code 9 at row 5, column 3 is not a D8 direction.\n"},
      {{{1, 1, -1}, {4, 5, 128}, {4, 3, 16}},
       "flowDir.bin: code 16 at row 2, column 4 is not a D8 direction.\n"},
      {{{3, 4, 0}, {2, 2, 8}, {0, 3, 64}, {5, 0, -2}, {3, 3, INT_MIN}, {3, 3, border}}, ""},
  };
  const BasinRasters basin = run.basin;
  for (const Case& c : cases) {
    // Starts again from the untouched basin, so that the codes of one case do not remain in the
    // next.
    run.basin = basin;
    for (const Code& code : c.codes) {
      const std::size_t index = run.basin.Index(code.row, code.column);
      if (code.code == border) {
        run.basin.riverNumber[index] = -1;
      } else {
        run.basin.flowDirection[index] = code.code;
      }
    }
    Write();
    const ProgramResult result = Run();
    if (std::string(c.message).empty()) {
      EXPECT_EQ(result.status, 0) << result.output;
    } else {
      EXPECT_EQ(result.status, 1) << c.message;
      EXPECT_EQ(AfterEcho(result.output), "Number of rivers for simulation : 2\n\n" +
                                              std::string(c.message));
    }
  }
}

TEST_F(NetworkRun, GridWithoutLevelsStillRunsThrough) {
  // Only positive accumulations give levels. Positive values are negated, so 5 becomes -5, and the
  // others are set to 0, since negating a negative one would make a new level.
  for (std::int32_t& accumulation : run.basin.flowAccumulation) {
    accumulation = accumulation > 0 ? -accumulation : 0;
  }
  Write();
  const ProgramResult result = Run();
  EXPECT_EQ(result.status, 0);
  // The level count of 0 must be followed by the duration summary, so an empty set of levels is no
  // reason to stop. The spelling of the count line belongs to the program's output and has to
  // match it.
  EXPECT_TRUE(StartsWith(AfterEcho(result.output),
                         "Number of rivers for simulation : 2\n\n"
                         "*** Number of different kind of cell accumulattion number : 0\n"
                         "Total simulation time is 1 days.\n\n"))
      << result.output;
}

TEST_F(NetworkRun, GridsThatDoNotFitInMemoryStop) {
#if defined(RUNOFF_ADDRESS_SANITIZER)
  GTEST_SKIP() << "the address sanitizer ends the program itself when memory runs out";
#endif
  struct Case {
    int areaRows, areaColumns, inputRows, inputColumns;
  };
  // The first case makes the study area too large, with 10^12 cells, and the second the rain grid.
  // The other grid stays small, so each allocation is tested alone.
  const Case cases[] = {{1000000, 1000000, 3, 4}, {6, 7, 1000000, 1000000}};
  // Rain for 10^12 grid points could not be written to the folder, so a short text takes its
  // place. The run stops before it would matter.
  run.rainText = "never read";
  for (const Case& c : cases) {
    run.parameters.areaRows = c.areaRows;
    run.parameters.areaColumns = c.areaColumns;
    run.parameters.inputRows = c.inputRows;
    run.parameters.inputColumns = c.inputColumns;
    Write();
    const ProgramResult result = Run();
    EXPECT_EQ(result.status, 1) << c.areaRows << " x " << c.inputRows;
    // In the first case the rasters still hold only 42 values. That the memory message appears,
    // and not the one about a short raster, shows that the room for the cells is claimed before
    // the rasters are read.
    EXPECT_EQ(AfterEcho(result.output),
              "Number of rivers for simulation : 2\n\nNot enough memory for the simulation.\n");
  }
}

// ---------------------------------------------------------------------------
// The operations, called directly on rasters written to a scratch folder.

RunParameters AreaParameters(int rows, int columns) {
  RunParameters p;
  p.areaRows = rows;
  p.areaColumns = columns;
  // The corner at 10 degrees north and 20 degrees east is 36000 and 72000 arc-seconds, the figures
  // from which the placement test works out its cell centres.
  p.areaSouthWestLatitude = 10.0f;
  p.areaSouthWestLongitude = 20.0f;
  return p;
}

// Writes the rasters (north-first in memory) and loads elevation and network.
CellGrid LoadGrid(const BasinRasters& b, bool upstreamLists) {
  const std::string folder = MakeScratchFolder("network_load");
  // The files begin with the southern row while the arrays begin with the northern one, so
  // FileOrder() has to turn each array before it is written.
  WriteFloat32File(folder + "/modDem.bin", FileOrder(b.elevation, b.rows, b.columns));
  WriteInt32File(folder + "/flowDir.bin", FileOrder(b.flowDirection, b.rows, b.columns));
  WriteInt32File(folder + "/flowAcc.bin", FileOrder(b.flowAccumulation, b.rows, b.columns));
  WriteInt32File(folder + "/riverNum.bin", FileOrder(b.riverNumber, b.rows, b.columns));
  CellGrid grid = CreateCellGrid(b.rows, b.columns);
  // The order of these calls matters. Loading the elevation resets directions and links, so it
  // must come before the network, and the upstream lists are built from the downstream links that
  // the network sets.
  LoadElevation(grid, AreaParameters(b.rows, b.columns), folder + "/modDem.bin");
  LoadFlowNetwork(grid, folder + "/");
  if (upstreamLists) BuildUpstreamLists(grid);
  RemoveTree(folder);
  return grid;
}

// A rows x columns area whose interior cells belong to river 1, all without direction.
BasinRasters PlainArea(int rows, int columns) {
  BasinRasters b;
  b.rows = rows;
  b.columns = columns;
  // The cast makes the multiplication run in std::size_t rather than int.
  const std::size_t size = std::size_t(rows) * columns;
  b.elevation.assign(size, 0.0f);
  b.flowDirection.assign(size, 0);
  b.flowAccumulation.assign(size, 1);
  b.riverNumber.assign(size, -1);
  // Leaves the outer rows and columns at river -1. A 5 x 5 area has nine river cells, and an area
  // with fewer than three rows or columns has none.
  for (int r = 1; r < rows - 1; ++r) {
    for (int c = 1; c < columns - 1; ++c) b.riverNumber[b.Index(r, c)] = 1;
  }
  return b;
}

TEST(CellPlacement, RastersBeginInTheSouthWestAndCellsSitAtTheirCentres) {
  const int rows = 3, columns = 4;
  const std::string folder = MakeScratchFolder("placement");
  std::vector<float> values;
  // The values 1 to 12 tell their place in the file: value k + 1 lies in row k / 4 from the south
  // and column k % 4. Value 5 (k = 4) therefore belongs one row north of the south-west cell.
  for (int k = 0; k < rows * columns; ++k) values.push_back(float(k + 1));
  WriteFloat32File(folder + "/modDem.bin", values);
  CellGrid grid = CreateCellGrid(rows, columns);
  GridCell other;
  RainPoint point;
  for (GridCell& cell : grid.cells) {  // links left over must be cleared
    cell.flowDirection = 3;
    cell.downstream = &other;
    cell.upstream[0] = &other;
    cell.rainPoint = &point;
  }
  LoadElevation(grid, AreaParameters(rows, columns), folder + "/modDem.bin");
  RemoveTree(folder);

  EXPECT_EQ(grid.At(2, 0).elevation, 1.0f);   // first value: south-west
  EXPECT_EQ(grid.At(2, 3).elevation, 4.0f);
  EXPECT_EQ(grid.At(1, 0).elevation, 5.0f);   // second file row: one row north
  EXPECT_EQ(grid.At(0, 3).elevation, 12.0f);  // last value: north-east
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      const GridCell& cell = grid.At(r, c);
      const bool border = r == 0 || r == rows - 1 || c == 0 || c == columns - 1;
      // A cell is 30 arc-seconds wide and its centre lies 15 from its edge. The southern row (r =
      // 2) is at 36015 and the northern one (r = 0) at 36000 + 15 + 60 = 36075.
      EXPECT_EQ(cell.latitude, 36000.0f + 15 + (rows - 1 - r) * 30);
      EXPECT_EQ(cell.longitude, 72000.0f + 15 + c * 30);
      EXPECT_EQ(cell.isBorder, border ? 1 : 0);
      EXPECT_EQ(cell.kind, border ? -1 : 1);
      // The value 10 lies outside the codes 0 to 8, so a cell whose direction has not been loaded
      // can be told from one with code 0.
      EXPECT_EQ(cell.flowDirection, 10);
      EXPECT_EQ(cell.downstream, nullptr);
      EXPECT_EQ(cell.upstream[0], nullptr);
      EXPECT_EQ(cell.rainPoint, nullptr);
    }
  }
  EXPECT_LT(grid.At(0, 0).width, grid.At(2, 0).width);  // narrower to the north
}

TEST(CellPlacement, WidthUses314ForPi) {
  // Centres at 126000 and 216000 arc-seconds (35 and 60 degrees north); the full
  // value of pi would give 759.03 at 35 degrees.
  const std::pair<float, double> cases[] = {{126000.0f, 759.19}, {216000.0f, 463.73}};
  for (auto [centre, width] : cases) {
    RunParameters p = AreaParameters(1, 1);
    // The only cell of a 1 x 1 area has its centre 15 arc-seconds from the corner, so the corner
    // is set back by that much and turned into degrees: (126000 - 15) / 3600 is about 34.9958.
    p.areaSouthWestLatitude = (centre - 15) / 3600;
    GridCell cell;
    PlaceCell(cell, 0, 0, 0.0f, p);
    EXPECT_NEAR(cell.latitude, centre, 0.01);
    // The tolerance is far below the 0.16 between 759.19 and 759.03, so the full value of pi would
    // fail at 35 degrees.
    EXPECT_NEAR(cell.width, width, 0.005) << centre;
  }
}

TEST(CellNetwork, EachCodeLinksItsNeighbour) {
  // Codes run clockwise from north, row 0 in the north.
  const int rowOffset[9] = {0, -1, -1, 0, 1, 1, 1, 0, -1};
  // Read together with the row offsets: code 2 is one row up and one column right, so the centre
  // (2, 2) links to (1, 3) in the north-east.
  const int columnOffset[9] = {0, 0, 1, 1, 1, 0, -1, -1, -1};
  for (int code = 0; code <= 8; ++code) {
    BasinRasters b = PlainArea(5, 5);
    b.flowDirection[b.Index(2, 2)] = code;
    const CellGrid grid = LoadGrid(b, false);
    const GridCell* expected = code == 0 ? nullptr : &grid.At(2 + rowOffset[code], 2 + columnOffset[code]);
    EXPECT_EQ(grid.At(2, 2).downstream, expected) << "code " << code;
    EXPECT_EQ(grid.At(2, 2).flowDirection, code);
  }
}

TEST(CellNetwork, LinksStayInsideTheGridAndNeedARiverNumber) {
  BasinRasters b = PlainArea(5, 5);
  // Sets both rasters at once, because whether a cell is linked depends on its direction and on
  // its own river number.
  auto set = [&](int r, int c, int code, int river) {
    b.flowDirection[b.Index(r, c)] = code;
    b.riverNumber[b.Index(r, c)] = river;
  };
  set(0, 2, 1, 7);    // border cell pointing out of the grid
  set(4, 4, 4, 7);    // corner pointing out of the grid
  set(0, 1, 5, 7);    // border cell with a river number: linked inward
  set(4, 1, 1, -1);   // border cell without river: not linked
  set(2, 1, 3, -1);   // interior cell without river: not linked
  set(3, 2, 3, 1);    // into a cell without river: linked all the same
  set(3, 3, 5, 1);    // into the border
  b.flowAccumulation[b.Index(1, 1)] = 42;
  const CellGrid grid = LoadGrid(b, false);
  EXPECT_EQ(grid.At(0, 2).downstream, nullptr);
  EXPECT_EQ(grid.At(4, 4).downstream, nullptr);
  EXPECT_EQ(grid.At(0, 1).downstream, &grid.At(1, 1));
  EXPECT_EQ(grid.At(4, 1).downstream, nullptr);
  EXPECT_EQ(grid.At(2, 1).downstream, nullptr);
  EXPECT_EQ(grid.At(3, 2).downstream, &grid.At(3, 3));
  EXPECT_EQ(grid.At(3, 3).downstream, &grid.At(4, 3));
  EXPECT_EQ(grid.At(1, 1).flowAccumulation, 42);
  EXPECT_EQ(grid.At(2, 1).riverNumber, -1);
}

TEST(CellNetwork, UpstreamListsKeepVisitingOrderAndHoldSeven) {
  // All eight neighbours of the centre drain into it: the north-west one because
  // the centre drains into it and it drains back. The south-east one, visited last,
  // finds the seven slots taken.
  BasinRasters b = PlainArea(5, 5);
  // All codes but the centre's point to the centre: 4 in the north-west corner runs south-east, 7
  // in the east runs west. The centre's 8 runs north-west, which closes a loop of two cells.
  const int codes[3][3] = {{4, 5, 6}, {3, 8, 7}, {2, 1, 8}};
  for (int r = 1; r <= 3; ++r) {
    for (int c = 1; c <= 3; ++c) b.flowDirection[b.Index(r, c)] = codes[r - 1][c - 1];
  }
  const CellGrid grid = LoadGrid(b, true);
  const GridCell& centre = grid.At(2, 2);
  // The slots fill in the order in which the cells are visited, row by row from the north and west
  // to east within a row. Cell (3, 3) would be the eighth entry and is left out, without raising
  // the count above 7.
  const std::pair<int, int> order[7] = {{1, 1}, {1, 2}, {1, 3}, {2, 1}, {2, 3}, {3, 1}, {3, 2}};
  for (int k = 0; k < 7; ++k) {
    EXPECT_EQ(centre.upstream[k], &grid.At(order[k].first, order[k].second)) << "slot " << k;
  }
  EXPECT_EQ(centre.upstreamCount, 7);
  EXPECT_EQ(grid.At(1, 1).upstream[0], &centre);
  EXPECT_EQ(grid.At(1, 1).upstreamCount, 1);
  EXPECT_EQ(grid.At(3, 3).upstreamCount, 0);
}

TEST(CellNetwork, WhoRegistersUpstream) {
  BasinRasters b = PlainArea(5, 5);
  auto set = [&](int r, int c, int code, int river) {
    b.flowDirection[b.Index(r, c)] = code;
    b.riverNumber[b.Index(r, c)] = river;
  };
  set(1, 1, 1, 1);   // interior into the border: entered there
  set(0, 3, 5, 1);   // border cell with a river: linked, but never registers
  set(3, 1, 3, 1);   // into an interior cell without river: entered there
  set(3, 2, 0, -1);
  set(2, 3, 0, 1);   // code 0: no downstream cell
  const CellGrid grid = LoadGrid(b, true);
  // The slot of a cell and its count are separate: a border cell gets the entry while its count
  // stays 0. Code that walks the lists by the count does not see this entry.
  EXPECT_EQ(grid.At(0, 1).upstream[0], &grid.At(1, 1));
  EXPECT_EQ(grid.At(0, 1).upstreamCount, 0);  // border cells are not counted
  EXPECT_EQ(grid.At(0, 3).downstream, &grid.At(1, 3));
  EXPECT_EQ(grid.At(1, 3).upstream[0], nullptr);
  EXPECT_EQ(grid.At(1, 3).upstreamCount, 0);
  EXPECT_EQ(grid.At(3, 2).upstream[0], &grid.At(3, 1));
  EXPECT_EQ(grid.At(3, 2).upstreamCount, 0);  // nor are cells without river
  EXPECT_EQ(grid.At(2, 3).downstream, nullptr);
  for (const GridCell& cell : grid.cells) {
    // A cell without a downstream cell must not turn up in the list of any cell.
    for (const GridCell* slot : cell.upstream) EXPECT_NE(slot, &grid.At(2, 3));
  }
}

TEST(CellNetwork, ClassificationThreshold) {
  // The threshold itself still gives kind 1: 12 is not above 12, while 13 is.
  const std::pair<int, int> cases[] = {{12, 1}, {13, 2}, {0, 1}, {-3, 1}, {1000, 2}};
  for (auto [accumulation, kind] : cases) {
    GridCell cell;
    cell.flowAccumulation = accumulation;
    ClassifyCell(cell, 12);
    EXPECT_EQ(cell.kind, kind) << accumulation;
  }
}

TEST(CellNetwork, ProcessingLevelsAreTheDistinctPositiveAccumulations) {
  struct Case {
    std::vector<int> accumulations;  // 3 x 3, border cells included
    std::vector<int> levels;
  };
  // Levels come out ascending and without repeats: 5, 1, 3, 0, 3, -2, 9, 1, 5 gives 1, 3, 5, 9.
  // Border cells take part, and in a 3 x 3 grid they are all but one cell.
  const Case cases[] = {
      {{5, 1, 3, 0, 3, -2, 9, 1, 5}, {1, 3, 5, 9}},
      {{4, 4, 4, 4, 4, 4, 4, 4, 4}, {4}},
      {{0, -1, 0, -7, 0, 0, 0, INT_MIN, 0}, {}},
      {{INT_MAX, 1, 2, 2, 1, INT_MAX, 0, 0, 0}, {1, 2, INT_MAX}},
  };
  for (const Case& c : cases) {
    CellGrid grid = CreateCellGrid(3, 3);
    for (std::size_t k = 0; k < 9; ++k) grid.cells[k].flowAccumulation = c.accumulations[k];
    const ProcessingLevels levels = BuildProcessingLevels(grid);
    const std::string printed = LevelCountLine(levels);
    EXPECT_EQ(levels.levels, c.levels);
    EXPECT_EQ(printed, "*** Number of different kind of cell accumulattion number : " +
                           std::to_string(c.levels.size()) + "\n");
  }
}

TEST(CellNetwork, SelectedCellsAreInteriorListedRiverCells) {
  const std::string folder = MakeScratchFolder("selection");
  WriteTextFile(folder + "/rivers.dat", "7 0 0 0 0 0 0 0\n-1 0 0 0 0 0 0 0\n7 0 0 0 0 0 0 0\n");
  // Reading the list prints its count line, which is captured and dropped to keep it out of the
  // test output.
  testing::internal::CaptureStdout();
  const RiverList rivers = ReadRiverList(folder + "/rivers.dat", StandardOutputLog());
  testing::internal::GetCapturedStdout();
  RemoveTree(folder);
  // The list keeps the file's order, repeated numbers and negative ones.
  EXPECT_EQ(rivers.riverNumbers, (std::vector<int>{7, -1, 7}));
  struct Case {
    int river;
    int border;
    bool selected;
  };
  // River -1 is in the list and is still not selected, so being listed is not enough for a cell
  // without a river. Rivers 8 and 0 are not listed.
  const Case cases[] = {{7, 0, true}, {7, 1, false}, {8, 0, false}, {-1, 0, false}, {0, 0, false}};
  for (const Case& c : cases) {
    GridCell cell;
    cell.riverNumber = c.river;
    cell.isBorder = std::uint8_t(c.border);
    EXPECT_EQ(IsSelected(cell, rivers), c.selected) << c.river << ", border " << c.border;
  }
}

}  // namespace

}  // namespace runoff
