// Rainfall forcing: the rain grid's positions, the rain file (value order, single
// precision, the stops for a missing or short file), the hourly lateral inflow, and
// the nearest rain point, whose fast search must take exactly the point that the
// plain scan of all points with a strict comparison takes.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "cell_grid.h"
#include "generated_basin.h"
#include "rain_grid.h"
#include "stop.h"
#include "simulation.h"
#include "test_support.h"

namespace runoff {

namespace {

// ---------------------------------------------------------------------------
// The program: 6 x 7 cells, 2 days, a rain grid of 2 rows and 3 columns.

std::string Block(int day, int hour, const std::string& values = "1.5 2 0\n0.25 3e-1 4\n") {
  return "2020 7 " + std::to_string(day) + " " + std::to_string(hour) + " 0 0\n" + values;
}

// Blocks from day 1 hour 1 on, count blocks in all; `replaced` stands for block k.
std::string Blocks(int count, int k = -1, const std::string& replaced = "") {
  std::string text;
  for (int b = 0; b < count; ++b) text += b == k ? replaced : Block(b / 24 + 1, b % 24 + 1);
  return text;
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool FolderIsEmpty(const std::string& path) {
  return std::filesystem::is_empty(path);
}

class RainRun : public testing::Test {
 protected:
  void SetUp() override {
    folder = MakeScratchFolder("rain");
    run.parameters.areaRows = 6;
    run.parameters.areaColumns = 7;
    run.parameters.inputRows = 2;
    run.parameters.inputColumns = 3;
    run.parameters.durationDays = 2;
    run.parameters.timeStepSeconds = 600;
    run.basin = GenerateBasin(6, 7, BasinOptions{});
    run.rainText = Blocks(48);
    Write();
  }
  void TearDown() override {
    if (!HasFailure()) RemoveTree(folder);
  }
  void Write() { RewriteRunFolder(folder, run); }
  void WriteRain(const std::string& text) {
    RemoveTree(folder + "/output");
    MakeFolder(folder + "/output");
    WriteTextFile(folder + "/input/rain.dat", text);
  }
  ProgramResult Run() { return RunProgram(RUNOFF_SIMULATION_PATH, folder); }
  std::string Hourly() { return ReadWholeFile(folder + "/output/dischargeHourly.bin"); }
  std::string Daily() { return ReadWholeFile(folder + "/output/dischargeDaily.bin"); }

  RunFolder run;
  std::string folder;
};

TEST_F(RainRun, FileThatEndsEarlyOrHoldsNoNumberStops) {
  struct Case {
    const char* label;
    std::string text;
    int day, hour;
  };
  const Case cases[] = {
      {"empty", "", 1, 1},
      {"heading only", "2020 7 1 1 0 0\n", 1, 1},
      {"one day of two", Blocks(24), 2, 1},
      {"last value missing", Blocks(48, 47, Block(2, 24, "1 2 3\n4 5\n")), 2, 24},
      {"word among the rain", Blocks(48, 2, Block(1, 3, "1 2 x\n4 5 6\n")), 1, 3},
      {"nan", Blocks(48, 28, Block(2, 5, "1 2 3\nnan 5 6\n")), 2, 5},
      {"beyond float", Blocks(48, 40, Block(2, 17, "1 2 3\n4 5 1e39\n")), 2, 17},
      {"incomplete exponent", Blocks(48, 9, Block(1, 10, "1 2 3\n4 5 6e\n")), 1, 10},
      {"decimal point in the heading", Blocks(48, 6, "2020.0 7 1 7 0 0\n1 2 3\n4 5 6\n"), 1, 7},
      {"word in the heading", Blocks(48, 24, "year 7 2 1 0 0\n1 2 3\n4 5 6\n"), 2, 1},
  };
  for (const Case& c : cases) {
    WriteRain(c.text);
    const ProgramResult result = Run();
    EXPECT_EQ(result.status, 1) << c.label;
    const std::string expected = "Total simulation time is 2 days.\n\nRead ./input/rain.dat\n"
                                 "rain.dat ends early or holds a value that is not a number: day " +
                                 std::to_string(c.day) + ", hour " + std::to_string(c.hour) + ".\n";
    EXPECT_TRUE(EndsWith(result.output, expected)) << c.label << "\n" << result.output;
    EXPECT_TRUE(FolderIsEmpty(folder + "/output")) << c.label;
  }
}

TEST_F(RainRun, MissingFileStops) {
  RemoveTree(folder + "/input/rain.dat");
  const ProgramResult result = Run();
  EXPECT_EQ(result.status, 1);
  EXPECT_TRUE(EndsWith(result.output,
                       "Total simulation time is 2 days.\n\nRead ./input/rain.dat\nROF file cannot open.\n"))
      << result.output;
  EXPECT_TRUE(FolderIsEmpty(folder + "/output"));
}

TEST_F(RainRun, OnlyTheNeededNumbersCount) {
  const ProgramResult reference = Run();
  ASSERT_EQ(reference.status, 0);
  EXPECT_NE(reference.output.find("Read ./input/rain.dat\nRunoff simulation starts.\n"),
            std::string::npos);
  const std::string hourly = Hourly(), daily = Daily();
  std::string oneLine;
  for (char c : Blocks(48)) oneLine += c == '\n' ? ' ' : c;
  const std::string texts[] = {
      Blocks(48) + Block(3, 1) + "after the last block: x 1.5.6",
      oneLine,
      Blocks(48, 30, "-5 0 2147483647 -2147483648 +3 00012\n1.5 2 0\n0.25 3e-1 4\n"),
  };
  for (const std::string& text : texts) {
    WriteRain(text);
    const ProgramResult result = Run();
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, reference.output);
    EXPECT_TRUE(Hourly() == hourly);
    EXPECT_TRUE(Daily() == daily);
  }
}

TEST_F(RainRun, NoBlockIsReadForZeroDays) {
  run.parameters.durationDays = 0;
  run.rainText = "not even a number";
  Write();
  const ProgramResult result = Run();
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_NE(result.output.find("Read ./input/rain.dat\nRunoff simulation starts.\n"),
            std::string::npos);
}

TEST_F(RainRun, CellWithoutRainPointGetsNoRain) {
  // Points on a grid of zero rain, and points that no distance can reach (an
  // infinite spacing puts column 0 at 0 x inf, not a number) under a storm: the
  // same results.
  run.parameters.inputColumns = 1;
  run.rainText.clear();
  run.stormPeak = 0;
  Write();
  ASSERT_EQ(Run().status, 0);
  const std::string hourly = Hourly(), daily = Daily();
  run.parameters.inputCellSizeX = 1e300;
  run.stormPeak = 30;
  Write();
  const ProgramResult result = Run();
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_TRUE(Hourly() == hourly);
  EXPECT_TRUE(Daily() == daily);
}

// ---------------------------------------------------------------------------
// The operations, called directly.

RunParameters RainParameters(int rows, int columns, double dx, double dy, double lon0, double lat0,
                             int days = 0) {
  RunParameters p;
  p.inputRows = rows;
  p.inputColumns = columns;
  p.inputCellSizeX = dx;
  p.inputCellSizeY = dy;
  p.inputSouthWestLongitude = lon0;
  p.inputSouthWestLatitude = lat0;
  p.durationDays = days;
  return p;
}

TEST(RainGrid, PointsArePlacedInSinglePrecisionFromTheSouthWest) {
  const RainGrid grid = CreateRainGrid(RainParameters(3, 2, 0.2, 0.1, 24.669315, 30.05, 2));
  EXPECT_EQ(grid.At(2, 0).latitude, 30.25f);
  EXPECT_EQ(grid.At(2, 1).latitude, 30.25f);
  EXPECT_EQ(grid.At(0, 0).latitude, 30.05f);
  EXPECT_EQ(grid.At(0, 0).longitude, 24.669315f);
  EXPECT_EQ(grid.At(1, 1).longitude, 0x1.8de8b8p+4f);  // 0.2 + 24.669315 in floats: 24.8693161
  EXPECT_EQ(grid.At(2, 1).column, 2);
  EXPECT_EQ(grid.At(2, 1).row, 3);
  for (const RainPoint& point : grid.points) {
    EXPECT_EQ(point.hourlyRain, std::vector<float>(3 * 24, 0.0f));
  }
}

TEST(RainGrid, LongitudesAbove180AreShiftedOnce) {
  const RainGrid shifted = CreateRainGrid(RainParameters(1, 2, 1, 1, 200, 0));
  EXPECT_EQ(shifted.At(0, 0).longitude, -160.0f);
  EXPECT_EQ(shifted.At(0, 1).longitude, -159.0f);
  const RainGrid across = CreateRainGrid(RainParameters(1, 4, 0.25, 1, 179.5, 0));
  EXPECT_EQ(across.At(0, 2).longitude, 180.0f);
  EXPECT_EQ(across.At(0, 3).longitude, -179.75f);
  const RainGrid far = CreateRainGrid(RainParameters(1, 1, 1, 1, 600, 0));
  EXPECT_EQ(far.At(0, 0).longitude, 240.0f);
}

// Reads text as rain.dat into the grid, returning what was printed.
std::string ReadRain(RainGrid& grid, int days, const std::string& text) {
  const std::string folder = MakeScratchFolder("rain_file");
  WriteTextFile(folder + "/rain.dat", text);
  testing::internal::CaptureStdout();
  ReadRainFile(grid, days, {folder + "/rain.dat", {}}, StandardOutputLog());
  const std::string printed = testing::internal::GetCapturedStdout();
  RemoveTree(folder);
  return printed;
}

TEST(RainFile, BlockRowsRunNorthToSouth) {
  RainGrid grid = CreateRainGrid(RainParameters(2, 3, 0.1, 0.1, 135, 35, 1));
  std::string text = "1 1 1 1 0 0\n1 2 3\n4 5 6\n2020 1 1 2 0 0 7 8 9 10 11 12\n";
  for (int hour = 3; hour <= 24; ++hour) text += "0 0 0 0 0 0 0 0 0 0 0 0\n";
  const std::string printed = ReadRain(grid, 1, text + "-1 -1 -1 -1 -1 -1 9 9 9 9 9 9");
  EXPECT_EQ(printed.substr(0, 5), "Read ");
  const std::pair<int, int> order[6] = {{1, 0}, {1, 1}, {1, 2}, {0, 0}, {0, 1}, {0, 2}};
  for (int v = 0; v < 6; ++v) {
    const RainPoint& point = grid.At(order[v].first, order[v].second);
    EXPECT_EQ(point.Rain(1, 0), float(v + 1)) << "value " << v;
    EXPECT_EQ(point.Rain(1, 1), float(v + 7)) << "value " << v;
    for (int hour = 0; hour < 24; ++hour) EXPECT_EQ(point.Rain(0, hour), 0.0f);
  }
}

TEST(RainFile, ValuesGoStraightToSinglePrecision) {
  // Just above the midpoint between 1 and the next float: through a double it would
  // land on the midpoint and round to 1.
  RainGrid grid = CreateRainGrid(RainParameters(1, 1, 0.1, 0.1, 135, 35, 1));
  const char* values[4] = {"1.000000059604644775390625000001", "0.1", "-3", "-9999"};
  std::string text;
  for (int hour = 1; hour <= 24; ++hour) {
    text += "0 0 0 0 0 0 " + std::string(hour <= 4 ? values[hour - 1] : "0") + "\n";
  }
  ReadRain(grid, 1, text);
  const RainPoint& point = grid.At(0, 0);
  EXPECT_EQ(point.Rain(1, 0), std::nextafter(1.0f, 2.0f));
  EXPECT_EQ(point.Rain(1, 1), 0.1f);
  EXPECT_EQ(point.Rain(1, 2), -3.0f);
  EXPECT_EQ(point.Rain(1, 3), -9999.0f);
}

TEST(LateralInflow, TenMillimetresAnHourOnAWideCell) {
  // 10 mm/h over 926.6 m x 900 m, per metre of a 926.6 m path: 0.01 x 900 / 3600
  // = 0.0025 m2/s, which the left-to-right evaluation hits to the bit.
  EXPECT_EQ(LateralInflow(10.0f, 900.0f, 926.6), 0.0025);
  EXPECT_EQ(LateralInflow(0.0f, 900.0f, 926.6), 0.0);
  EXPECT_EQ(LateralInflow(-2.0f, 900.0f, 926.6), -0.0005);  // negative rain stays negative
}

TEST(LateralInflow, TakesTheCurrentAndThePreviousHour) {
  RainPoint point;
  InitRainPoint(point, 35, 135, 0, 0, 2);
  for (int day = 1; day <= 2; ++day) {
    for (int hour = 0; hour < 24; ++hour) point.hourlyRain[day * 24 + hour] = float(day * 100 + hour + 1);
  }
  GridCell cell;
  cell.width = 900.0f;
  cell.flowLength = 926.6;
  cell.rainPoint = &point;
  // Rain r mm/h (day x 100 + hour) on this cell gives r / 4000 m2/s; the literals are
  // the left-to-right values r x 0.001 x 926.6 x 900 / 926.6 / 3600, last bit included.
  struct Case {
    int day, hour;
    double now, previous;
  };
  const Case cases[] = {
      {1, 1, 0.025250000000000002, 0.0},                   // 101 mm/h; day 0 is dry
      {1, 5, 0.026249999999999999, 0.026000000000000002},  // 105 and 104 mm/h
      {2, 1, 0.05025000000000001, 0.031},                  // 201 and 124 (hour 24 of day 1)
      {2, 24, 0.056000000000000001, 0.055749999999999994}, // 224 and 223 mm/h
  };
  for (const Case& c : cases) {
    cell.lateralInflowPrev = cell.lateralInflowNow = 1.0;  // as the initial state left them
    UpdateLateralInflow(cell, c.day, c.hour);
    EXPECT_EQ(cell.lateralInflowNow, c.now) << c.day << "/" << c.hour;
    EXPECT_EQ(cell.lateralInflowPrev, c.previous) << c.day << "/" << c.hour;
  }
  point.hourlyRain.assign(point.hourlyRain.size(), 0.0f);
  point.hourlyRain[24 + 6] = 10.0f;
  UpdateLateralInflow(cell, 1, 7);
  EXPECT_EQ(cell.lateralInflowNow, 0.0025);
  EXPECT_EQ(cell.lateralInflowPrev, 0.0);

  cell.rainPoint = nullptr;  // no point was near enough: no rain, every hour
  for (int hour : {1, 2, 24}) {
    cell.lateralInflowPrev = cell.lateralInflowNow = 1.0;
    UpdateLateralInflow(cell, 2, hour);
    EXPECT_EQ(cell.lateralInflowNow, 0.0);
    EXPECT_EQ(cell.lateralInflowPrev, 0.0);
  }
}

TEST(RainGridDeathTest, SeriesThatDoNotFitInMemoryStop) {
#if defined(RUNOFF_ADDRESS_SANITIZER)
  GTEST_SKIP() << "the address sanitizer ends the program itself when memory runs out";
#endif
  // The longest period the parameter checks let through.
  const RunParameters p = RainParameters(1, 1, 0.1, 0.1, 135, 35, INT_MAX);
  auto createInLittleMemory = [&p] {
    rlimit limit;
    limit.rlim_cur = limit.rlim_max = rlim_t(1) << 32;
    setrlimit(RLIMIT_AS, &limit);
    try {
      CreateRainGrid(p);
    } catch (const RunStop& stop) {
      std::cerr << stop.text;  // the message is matched on standard error
      std::exit(1);
    }
  };
  EXPECT_EXIT(createInLittleMemory(), testing::ExitedWithCode(1),
              "Not enough memory for the simulation.");
}

// ---------------------------------------------------------------------------
// The nearest rain point.

GridCell CellAt(float latitude, float longitude) {  // arc-seconds
  GridCell cell;
  cell.latitude = latitude;
  cell.longitude = longitude;
  return cell;
}

const RainPoint* Nearest(GridCell cell, RainGrid& grid) {
  FindNearestRainPoint(cell, grid);
  return cell.rainPoint;
}

TEST(NearestRainPoint, TiesGoSouthThenWest) {
  // Points at latitudes 10 and 10.5, longitudes 20 and 20.5; all halves are exact.
  RainGrid grid = CreateRainGrid(RainParameters(2, 2, 0.5, 0.5, 20, 10));
  struct Case {
    float latitude, longitude;  // arc-seconds
    int row, column;
  };
  const Case cases[] = {
      {36000, 72900, 0, 0},     // halfway along the southern row: western point
      {37800, 72900, 1, 0},     // halfway along the northern row
      {36900, 72000, 0, 0},     // halfway between the rows: southern point
      {36900, 73800, 0, 1},
      {36900, 72900, 0, 0},     // equally near to all four
      {37790, 73790, 1, 1},
      {180000, 360000, 1, 1},   // far outside: the nearest edge point
      {-36000, 0, 0, 0},
      {36000, 100000, 0, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Nearest(CellAt(c.latitude, c.longitude), grid), &grid.At(c.row, c.column))
        << c.latitude << ", " << c.longitude;
  }
}

TEST(NearestRainPoint, CellLongitudesAreNotShifted) {
  RainGrid grid = CreateRainGrid(RainParameters(1, 2, 1, 1, 200, 0));  // at -160 and -159
  EXPECT_EQ(Nearest(CellAt(0, -160 * 3600.0f), grid), &grid.At(0, 0));
  EXPECT_EQ(Nearest(CellAt(0, 200 * 3600.0f), grid), &grid.At(0, 1));
}

// The definition: every point in turn, south to north and west to east, taken when
// strictly nearer than the best so far, which starts at 1e29.
const RainPoint* FullScan(const GridCell& cell, const RainGrid& grid, bool& tie) {
  const double phi = double(cell.latitude) / 3600;
  const double lambda = double(cell.longitude) / 3600;
  double best = 1e29;
  const RainPoint* taken = nullptr;
  tie = false;
  for (int j = 0; j < grid.rows; ++j) {
    for (int i = 0; i < grid.columns; ++i) {
      const RainPoint& point = grid.At(j, i);
      const double dLatitude = phi - double(point.latitude);
      const double dLongitude = lambda - double(point.longitude);
      const double d = std::sqrt(dLatitude * dLatitude + dLongitude * dLongitude);
      if (d < best) {
        best = d;
        taken = &point;
        tie = false;
      } else if (d == best) {
        tie = true;
      }
    }
  }
  return taken;
}

struct Random {
  std::uint64_t state;
  std::uint64_t Next() {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return state >> 33;
  }
  double Unit() { return double(Next()) / double(1ull << 31); }
  int Below(int n) { return int(Next() % std::uint64_t(n)); }
};

TEST(NearestRainPoint, FastSearchEqualsTheFullScan) {
  Random random{2024};
  int cells = 0, ties = 0, shiftedGrids = 0, misses = 0;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  for (int g = 0; g < 600; ++g) {
    const int kind = g % 4;
    const int rows = 1 + random.Below(kind == 3 ? 3 : 12);
    const int columns = 1 + random.Below(kind == 3 ? 3 : 12);
    RunParameters p;
    bool exact = false;
    switch (kind) {
      case 0:  // anywhere, any spacing
        p = RainParameters(rows, columns, 0.01 + random.Unit() * 0.5, 0.01 + random.Unit() * 0.5,
                           random.Unit() * 360, -60 + random.Unit() * 120);
        break;
      case 1:  // sixteenths of a degree: positions and distances tie exactly
        exact = true;
        p = RainParameters(rows, columns, (1 + random.Below(6)) / 16.0, (1 + random.Below(6)) / 16.0,
                           random.Below(360 * 16) / 16.0, (random.Below(120 * 16) - 60 * 16) / 16.0);
        break;
      case 2:  // across 180 degrees, where the points' longitudes jump by 360
        p = RainParameters(rows, columns, 0.05 + random.Unit() * 0.5, 0.05 + random.Unit() * 0.5,
                           178 + random.Unit() * 2.5, -10 + random.Unit() * 20);
        break;
      default:  // spacings that no distance survives: infinity, and 0 x infinity
        p = RainParameters(rows, columns, random.Below(2) ? 1e300 : 0.1,
                           random.Below(2) ? 1e300 : 0.1, 120, 30);
        break;
    }
    RainGrid grid = CreateRainGrid(p);
    const float lon0 = grid.At(0, 0).longitude, lat0 = grid.At(0, 0).latitude;
    if (grid.At(0, columns - 1).longitude < lon0) ++shiftedGrids;
    const double width = columns * p.inputCellSizeX, height = rows * p.inputCellSizeY;
    for (int k = 0; k < 300; ++k) {
      float latitude, longitude;
      if (exact) {
        // On the sixteenth-degree lattice around the grid (225 arc-seconds).
        latitude = float(lat0 * 3600 + (random.Below(int(height * 16) + 8) - 4) * 225);
        longitude = float(lon0 * 3600 + (random.Below(int(width * 16) + 8) - 4) * 225);
      } else {
        latitude = float((p.inputSouthWestLatitude + (random.Unit() * 1.4 - 0.2) * height) * 3600);
        longitude = float((p.inputSouthWestLongitude + (random.Unit() * 1.4 - 0.2) * width) * 3600);
        if (kind == 2 && random.Below(3) == 0) longitude -= 360 * 3600;
        if (kind == 3 && k < 6) (k % 2 ? latitude : longitude) = k < 4 ? nan : inf;
      }
      const GridCell cell = CellAt(latitude, longitude);
      bool tie = false;
      const RainPoint* expected = FullScan(cell, grid, tie);
      const RainPoint* found = Nearest(cell, grid);
      ++cells;
      if (tie) ++ties;
      if (found != expected && ++misses <= 5) {
        ADD_FAILURE() << "grid " << g << " (" << rows << " x " << columns << "), cell at "
                      << latitude << ", " << longitude << ": found "
                      << (found ? found - grid.points.data() : -1) << ", full scan takes "
                      << (expected ? expected - grid.points.data() : -1);
      }
    }
  }
  EXPECT_EQ(misses, 0) << "of " << cells << " cells";
  EXPECT_GT(ties, 2000);        // the tie-break was put to the test
  EXPECT_GT(shiftedGrids, 50);  // and so were shifted longitudes
}

}  // namespace

}  // namespace runoff
