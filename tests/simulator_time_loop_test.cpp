// The time loop as the program shows it: its console lines (progress per level,
// solver warnings inside the level that raised them), the order in which cells
// are run (ascending accumulation, each level north to south), and a complete run
// of a generated basin line by line.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "generated_basin.h"
#include "test_support.h"
#include "time_loop.h"

namespace runoff {

namespace {

std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// The part of a run's console from "Runoff simulation starts." to
// "Runoff simulation ends." (both included).
std::string LoopPart(const std::string& output) {
  const std::size_t begin = output.find("Runoff simulation starts.\n");
  const std::string end = "Runoff simulation ends.\n";
  const std::size_t last = output.find(end);
  if (begin == std::string::npos || last == std::string::npos) return "(loop lines missing)";
  return output.substr(begin, last + end.size() - begin);
}

TEST(TimeLoopProgressLine, ShowsThePercentageWithThreeSignificantDigits) {
  struct Case {
    int k, levels;
    const char* line;
  };
  for (const Case& c : {Case{0, 3, "  33.3% ends.\n"}, Case{1, 3, "  66.7% ends.\n"},
                        Case{2, 3, "  100% ends.\n"}, Case{0, 7, "  14.3% ends.\n"},
                        Case{3, 7, "  57.1% ends.\n"}, Case{0, 1000, "  0.1% ends.\n"},
                        Case{9, 1000, "  1% ends.\n"}, Case{0, 3000, "  0.0333% ends.\n"},
                        Case{1499, 3000, "  50% ends.\n"}, Case{0, 1, "  100% ends.\n"}}) {
    EXPECT_EQ(ProgressLine(c.k, c.levels), c.line) << c.k << " of " << c.levels;
  }
}

// A grid without rivers whose accumulations take the values 1 .. levels (and 0
// elsewhere): the levels count every cell of the grid, and nothing is run.
class TimeLoopLevels : public testing::TestWithParam<int> {};

TEST_P(TimeLoopLevels, PrintOneProgressLinePerLevelThenAnEmptyLine) {
  const int levels = GetParam();
  RunFolder run;
  ParameterValues& p = run.parameters;
  p.areaColumns = 60;
  p.areaRows = levels / 60 + 3;
  BasinRasters& b = run.basin;
  b.rows = p.areaRows;
  b.columns = p.areaColumns;
  const std::size_t size = std::size_t(b.rows) * b.columns;
  b.elevation.assign(size, 10.0f);
  b.flowDirection.assign(size, 0);
  b.riverNumber.assign(size, -1);
  b.flowAccumulation.assign(size, 0);
  for (int k = 0; k < levels; ++k) b.flowAccumulation[(k * 7919) % size] = k + 1;
  run.riverList = {1};
  const std::string folder = MakeScratchFolder("levels");
  WriteRunFolder(folder, run);
  const ProgramResult result = RunProgram(RUNOFF_SIMULATION_PATH, folder);
  EXPECT_EQ(result.status, 0);
  EXPECT_NE(result.output.find("*** Number of different kind of cell accumulattion number : " +
                               std::to_string(levels) + "\n"),
            std::string::npos);

  std::vector<std::string> expected = {"Runoff simulation starts."};
  const std::vector<std::string> listed = {"  33.3% ends.", "  66.7% ends.", "  100% ends."};
  const std::vector<std::string> seven = {"  14.3% ends.", "  28.6% ends.", "  42.9% ends.",
                                          "  57.1% ends.", "  71.4% ends.", "  85.7% ends.",
                                          "  100% ends."};
  if (levels == 3) {
    expected.insert(expected.end(), listed.begin(), listed.end());
  } else if (levels == 7) {
    expected.insert(expected.end(), seven.begin(), seven.end());
  } else {
    for (int k = 0; k < levels; ++k) {
      std::string line = ProgressLine(k, levels);
      line.pop_back();
      expected.push_back(line);
    }
  }
  expected.push_back("");
  expected.push_back("Runoff simulation ends.");
  EXPECT_EQ(LoopPart(result.output), Lines(expected));
  if (!HasFailure()) RemoveTree(folder);
}

INSTANTIATE_TEST_SUITE_P(Counts, TimeLoopLevels, testing::Values(0, 1, 3, 7, 1000, 3000));

// Two interior cells in one column of a 4 x 3 grid, one draining into the other and
// that one into the border. Rain falls only on the upstream cell (each cell has a
// rain point of its own) and nothing flows at the start, so the downstream cell
// carries water exactly when it has read the upstream outflow.
struct OrderCase {
  const char* name;
  bool upstreamInSouth;  // the upstream cell lies south of the downstream one
  int upstreamAccumulation, downstreamAccumulation;
  int upstreamRiver;  // 3 is listed, 4 is not
  bool receives;
};

class TimeLoopOrder : public testing::TestWithParam<OrderCase> {};

TEST_P(TimeLoopOrder, RunsACellAfterTheCellsOfSmallerAccumulation) {
  const OrderCase& c = GetParam();
  RunFolder run;
  ParameterValues& p = run.parameters;
  p.areaColumns = 3;
  p.areaRows = 4;
  p.inputColumns = 1;
  p.inputRows = 2;
  p.inputCellSizeY = 30.0 / 3600;
  p.inputSouthWestLatitude = p.areaSouthWestLatitude + 45.0 / 3600;  // centre of row 2
  p.inputSouthWestLongitude = p.areaSouthWestLongitude + 45.0 / 3600;
  p.initialRunoffHeight = 0;
  p.timeStepSeconds = 600;
  p.channelAreaThreshold = 0;  // channel cells: a dry slope cell would hardly drain
  BasinRasters& b = run.basin;
  b.rows = 4;
  b.columns = 3;
  b.elevation.assign(12, 0.0f);
  b.flowDirection.assign(12, 0);
  b.flowAccumulation.assign(12, 0);
  b.riverNumber.assign(12, -1);
  const std::size_t up = b.Index(c.upstreamInSouth ? 2 : 1, 1);
  const std::size_t down = b.Index(c.upstreamInSouth ? 1 : 2, 1);
  const int code = c.upstreamInSouth ? 1 : 5;  // north or south
  b.flowDirection[up] = b.flowDirection[down] = code;
  b.elevation[up] = 20;
  b.elevation[down] = 10;
  b.flowAccumulation[up] = c.upstreamAccumulation;
  b.flowAccumulation[down] = c.downstreamAccumulation;
  b.riverNumber[up] = c.upstreamRiver;
  b.riverNumber[down] = 3;
  run.riverList = {3};
  // Rain rows run north to south: 8 mm/h in the first six hours on the upstream cell.
  std::ostringstream rain;
  for (int hour = 1; hour <= 24; ++hour) {
    const char* wet = hour <= 6 ? "8" : "0";
    rain << "2020 1 1 " << hour << " 0 0\n"
         << (c.upstreamInSouth ? "0" : wet) << "\n" << (c.upstreamInSouth ? wet : "0") << "\n";
  }
  run.rainText = rain.str();
  const std::string folder = MakeScratchFolder("order");
  WriteRunFolder(folder, run);
  const ProgramResult result = RunProgram(RUNOFF_SIMULATION_PATH, folder);
  ASSERT_EQ(result.status, 0) << result.output;

  const std::vector<float> hourly = ReadFloat32File(folder + "/output/dischargeHourly.bin");
  ASSERT_EQ(hourly.size(), 24u * 12);
  auto fileIndex = [&](std::size_t northFirst) {
    return std::size_t(3 - northFirst / 3) * 3 + northFirst % 3;
  };
  double upstreamSum = 0, downstreamSum = 0;
  for (int h = 0; h < 24; ++h) {
    upstreamSum += hourly[h * 12 + fileIndex(up)];
    downstreamSum += hourly[h * 12 + fileIndex(down)];
  }
  if (c.upstreamRiver == 3) {
    EXPECT_GT(upstreamSum, 0.0);
  }
  if (c.receives) {
    EXPECT_GT(downstreamSum, 0.5 * upstreamSum);
  } else {
    EXPECT_EQ(downstreamSum, 0.0);
  }
  if (!HasFailure()) RemoveTree(folder);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TimeLoopOrder,
    testing::Values(
        // the downstream cell lies north, so a plain pass over the grid would meet it first
        OrderCase{"accumulationsAgree", true, 1, 2, 3, true},
        // the loop follows the accumulations, not the links
        OrderCase{"accumulationsDisagree", true, 2, 1, 3, false},
        // equal accumulations: one pass, north to south
        OrderCase{"sameLevelUpstreamInNorth", false, 1, 1, 3, true},
        OrderCase{"sameLevelUpstreamInSouth", true, 1, 1, 3, false},
        // a cell outside the listed rivers is never run and gives nothing
        OrderCase{"upstreamNotListed", true, 1, 2, 4, false}),
    [](const auto& info) { return std::string(info.param.name); });

// One slope cell whose celerity stays at its lower bound (hardly any conductivity,
// a very rough surface), starting dry: its outflow then just adds up the lateral
// inflow of its steps. Two steps an hour; 20 mm/h fall in hour 5 and in hour 24 of
// day 1. Step 0 of an hour takes the mean of the previous and the current hour (on
// day 2, hour 1, the previous hour is hour 24 of day 1), step 1 the current one,
// so in units of half an hour's rain the outflow runs 0.5, 1.5 | 2, 2 | ... |
// 2.5, 3.5 | 4, 4 and the hourly means are 1, 2, ..., 3, 4, ...
TEST(TimeLoopLateralInflow, ReachesTheCellAsTheMeanOfTwoHoursInStepZeroOnly) {
  RunFolder run;
  ParameterValues& p = run.parameters;
  p.areaColumns = 3;
  p.areaRows = 3;
  p.inputColumns = 1;
  p.inputRows = 1;
  p.durationDays = 2;
  p.timeStepSeconds = 1800;
  p.spaceStep = 1;
  p.hydraulicConductivity = 1e-12;
  p.slopeManning = 1e6;
  p.initialRunoffHeight = 0;
  BasinRasters& b = run.basin;
  b.rows = 3;
  b.columns = 3;
  b.elevation.assign(9, 0.0f);
  b.flowDirection.assign(9, 0);
  b.flowAccumulation.assign(9, 0);
  b.riverNumber.assign(9, -1);
  b.elevation[4] = 10;
  b.flowDirection[4] = 5;
  b.flowAccumulation[4] = 1;
  b.riverNumber[4] = 3;
  run.riverList = {3};
  std::ostringstream rain;
  for (int day = 1; day <= 2; ++day) {
    for (int hour = 1; hour <= 24; ++hour) {
      rain << "2020 1 " << day << ' ' << hour << " 0 0\n"
           << (day == 1 && (hour == 5 || hour == 24) ? "20" : "0") << "\n";
    }
  }
  run.rainText = rain.str();
  const std::string folder = MakeScratchFolder("lateral");
  WriteRunFolder(folder, run);
  const ProgramResult result = RunProgram(RUNOFF_SIMULATION_PATH, folder);
  ASSERT_EQ(result.status, 0) << result.output;

  const std::vector<float> hourly = ReadFloat32File(folder + "/output/dischargeHourly.bin");
  ASSERT_EQ(hourly.size(), 48u * 9);
  const double unit = hourly[4 * 9 + 4];  // hour 5 of day 1
  ASSERT_GT(unit, 0.0);
  for (int k = 0; k < 48; ++k) {
    const double expected = k < 4 ? 0 : k == 4 ? 1 : k < 23 ? 2 : k == 23 ? 3 : 4;
    EXPECT_NEAR(hourly[k * 9 + 4] / unit, expected, 1e-3) << "hour " << k % 24 + 1 << " of day "
                                                            << k / 24 + 1;
  }
  if (!HasFailure()) RemoveTree(folder);
}

// Four interior cells in a row draining east, with accumulations 1 to 4 (four
// levels); the first two are slope cells, the last two channel cells. Rain of
// 1e14 mm/h falls on the second cell only: such a discharge makes the rounding
// noise of the overland iteration larger than its tolerance, so the iteration
// gives up at many of the steps of that cell, and only there.
TEST(TimeLoopWarnings, AppearInsideTheLevelOfTheCellThatRaisedThem) {
  RunFolder run;
  ParameterValues& p = run.parameters;
  p.areaColumns = 6;
  p.areaRows = 3;
  p.inputColumns = 4;
  p.inputRows = 1;
  p.inputCellSizeX = 30.0 / 3600;
  p.inputSouthWestLongitude = p.areaSouthWestLongitude + 45.0 / 3600;  // centre of column 1
  p.inputSouthWestLatitude = p.areaSouthWestLatitude + 45.0 / 3600;
  p.initialRunoffHeight = 0;
  p.timeStepSeconds = 600;
  p.spaceStep = 1;
  p.channelAreaThreshold = 2;
  BasinRasters& b = run.basin;
  b.rows = 3;
  b.columns = 6;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 6; ++c) {
      const bool interior = r == 1 && c >= 1 && c <= 4;
      b.elevation.push_back(float(100 - 5 * c));
      b.flowDirection.push_back(interior ? 3 : 0);
      b.flowAccumulation.push_back(interior ? c : 0);
      b.riverNumber.push_back(interior ? 3 : -1);
    }
  }
  run.riverList = {3};
  std::ostringstream rain;
  for (int hour = 1; hour <= 24; ++hour) rain << "2020 1 1 " << hour << " 0 0\n0 1e14 0 0\n";
  run.rainText = rain.str();
  const std::string folder = MakeScratchFolder("warnings");
  WriteRunFolder(folder, run);
  const ProgramResult result = RunProgram(RUNOFF_SIMULATION_PATH, folder);
  EXPECT_EQ(result.status, 0);

  const std::string loop = LoopPart(result.output);
  const std::string warning = "Warning at PropagationSpeed.\n\nC : 0\n";  // one node: 0
  const std::string head = "Runoff simulation starts.\n  25% ends.\n  50% ends.\n";
  const std::string tail = "  75% ends.\n  100% ends.\n\nRunoff simulation ends.\n";
  ASSERT_TRUE(loop.starts_with(head)) << loop;
  ASSERT_TRUE(loop.ends_with(tail)) << loop;
  const std::string level2 = loop.substr(head.size(), loop.size() - head.size() - tail.size());
  ASSERT_FALSE(level2.empty());
  ASSERT_EQ(level2.size() % warning.size(), 0u) << level2;
  for (std::size_t at = 0; at < level2.size(); at += warning.size()) {
    ASSERT_EQ(level2.substr(at, warning.size()), warning) << "at " << at;
  }
  const std::size_t count = level2.size() / warning.size();
  EXPECT_GT(count, 5u);
  EXPECT_LT(count, 144u);  // not every one of the cell's 144 steps
  EXPECT_TRUE(result.output.ends_with("Write ./output/dischargeHourly.bin\n"));
  if (!HasFailure()) RemoveTree(folder);
}

// A generated basin of 50 x 50 cells over two days with a step of 60 seconds: the
// whole console, line by line.
TEST(TimeLoopCompleteRun, FollowsThePhasesLineByLine) {
  RunFolder run;
  ParameterValues& p = run.parameters;
  p.areaColumns = 50;
  p.areaRows = 50;
  p.durationDays = 2;
  p.timeStepSeconds = 60;
  p.spaceStep = 2;
  run.basin = GenerateBasin(50, 50, BasinOptions{3, 5, 3.0, 20});
  const std::string folder = MakeScratchFolder("complete");
  WriteRunFolder(folder, run);
  const ProgramResult result = RunProgram(RUNOFF_SIMULATION_PATH, folder);
  EXPECT_EQ(result.status, 0);

  std::set<int> distinct;
  for (int value : run.basin.flowAccumulation) {
    if (value > 0) distinct.insert(value);
  }
  const int levels = int(distinct.size());
  std::vector<std::string> expected = {
      "Reading parameters for runoff simulation.",
      "1) Reading parameters for study area.",
      "  Number of col : 50  Number of row : 50",
      " Sorth West corner Longitude (degree) : 135.25 Latitude (deg) : 35.5",
      "2) Reading parameters for input data.",
      "  Number of col : 4  Number of row : 3",
      "  Input data grid size of x-direction : 0.05",
      "  Input data grid size of y-direction : 0.05",
      "  Longitude of the center of the Southwest corner of input data (degree) : 135.27",
      "  Latitude of the center of the Southwest corner of input data (degree) : 35.52",
      "3) Reading parameters for simuration duration.",
      "  Simulation duration (days) : 2",
      "4) Reading parameters for finite difference condition.",
      "  Finite difference time step (sec) : 60",
      "  Finite difference space step : 2",
      "  Finite difference weight : 0.6",
      "5) Reading parameters for kinematic wave model.",
      "  Manning roughmess coefficient for slope [m-s unit] : 0.4",
      "  Hydraulic conductivity [m-s] : 0.01",
      "  Depth of capillary and non-capillary soil layers [m] : 1",
      "  Depth of capillary soil layers [m] : 0.15",
      "  Exponent constant of unsaturated hydraulic conductivity : 4",
      "  Manning roughmess coefficient for channel [m-s unit] : 0.035",
      "  Area to classify slope and channel : 12",
      "6) Reading itinial discharge for kinematic wave model.",
      "  Initial runoff height [mm/hr] : 0.5",
      "Number of rivers for simulation : 3",
      "",
      "*** Number of different kind of cell accumulattion number : " + std::to_string(levels),
      "Total simulation time is 2 days.",
      "",
      "Read ./input/rain.dat",
      "Runoff simulation starts."};
  for (int k = 0; k < levels; ++k) {
    std::string line = ProgressLine(k, levels);
    line.pop_back();
    expected.push_back(line);
  }
  for (const char* line : {"", "Runoff simulation ends.", "Write ./output/dischargeDaily.bin",
                           "Write ./output/dischargeHourlyMaxInDay.bin",
                           "Write ./output/dischargeHourly.bin"}) {
    expected.push_back(line);
  }
  EXPECT_EQ(result.output, Lines(expected));

  // Every selected cell carries a discharge, every other cell no data.
  const std::vector<float> hourly = ReadFloat32File(folder + "/output/dischargeHourly.bin");
  ASSERT_EQ(hourly.size(), 48u * 2500);
  const std::vector<std::int32_t> rivers = FileOrder(run.basin.riverNumber, 50, 50);
  for (std::size_t i = 0; i < hourly.size(); ++i) {
    if (rivers[i % 2500] >= 0) {
      ASSERT_GT(hourly[i], 0.0f) << "value " << i;
    } else {
      ASSERT_EQ(hourly[i], -9999.0f) << "value " << i;
    }
  }
  if (!HasFailure()) RemoveTree(folder);
}

}  // namespace

}  // namespace runoff
