// The two kinematic wave schemes: the conservative scheme keeps the water of every
// basin to rounding (the water balance's residual on a table of small basins, empty
// and wet, with flats), follows the analytic kinematic-wave hydrograph of a tilted
// plane under constant rain, gives the same bytes on any thread count and across a
// warm start, and refuses what it cannot do (a time step that does not divide the
// hour, a state of the other scheme).
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "argument_runs.h"
#include "cell_storage.h"
#include "generated_basin.h"
#include "rain_grid.h"
#include "state_file.h"
#include "test_support.h"
#include "tilted_plane.h"

namespace runoff {

namespace {

// Checks the conservative scheme at two levels: MeasurePlane is called directly and compared with
// analytic times, and the built program is run on generated basins. For a program run, MakeBasin
// builds the folder in memory, WriteRunFolder stores it, Simulate starts the program, and the test
// reads the water balance, the result files or a saved state. Comparisons between runs rely on the
// same basin arguments giving the same basin. Folders are removed after a passing test and kept
// after a failing one.
const std::string kSimulation = RUNOFF_SIMULATION_PATH;

// ---- The tilted plane (tilted_plane.h) ---------------------------------------------

// The measured figures (bench_scheme): at 20 space steps and 60 s the rise to
// half the equilibrium is within 0.5 % and the recession to 10 % within 5 %; the
// rise to 95 % is 18 % late there (the space difference of the scheme is of first
// order and smooths the corner of the analytic hydrograph) and comes within 5 %
// only at 128 space steps.
struct PlaneCase {
  int spaceSteps, timeStep;
  double theta;
  // Largest relative error allowed for the time of the 95 % rise. The other tolerances do not
  // depend on the case and stand in the test.
  double ninetyFiveTolerance;
};

// Empty; it exists to hand a PlaneCase to the test below.
class ConservativePlane : public ::testing::TestWithParam<PlaneCase> {};

TEST_P(ConservativePlane, FollowsTheAnalyticKinematicWave) {
  const PlaneCase c = GetParam();
  const Plane plane;
  const PlaneMeasure measured = MeasurePlane(plane, kConservativeScheme, c.spaceSteps, c.timeStep, c.theta);
  EXPECT_NEAR(measured.equilibrium, 1.0, 1e-6);
  // Times are compared as ratios, so 0.01 means one percent of the analytic time.
  EXPECT_NEAR(measured.half / AnalyticRise(plane, 0.5), 1.0, 0.01);
  EXPECT_NEAR(measured.ninetyFive / AnalyticRise(plane, 0.95), 1.0, c.ninetyFiveTolerance);
  const double rainEnd = plane.rainHours * 3600.0;
  // The recession is timed from the end of the rain. Taken from the start, the hours of rain would
  // enter both times and hide part of the error.
  EXPECT_NEAR((measured.recession - rainEnd) / (AnalyticRecession(plane, 0.1) - rainEnd), 1.0, 0.05);
}

// Finer space steps get a tighter bound on the 95 % rise: 0.2 at 20 steps, 0.15 at 32, 0.06 at 64
// and 0.05 at 128.
INSTANTIATE_TEST_SUITE_P(SpaceAndTimeSteps, ConservativePlane,
                         ::testing::Values(PlaneCase{20, 60, 0.6, 0.2}, PlaneCase{20, 60, 1.0, 0.2},
                                           PlaneCase{64, 10, 0.6, 0.06}, PlaneCase{128, 10, 0.6, 0.05},
                                           PlaneCase{32, 30, 0.5, 0.15}));

// ---- Runs of the program -----------------------------------------------------------

ArgumentRun Simulate(const std::string& folder, std::vector<std::string> options) {
  // The program path goes first and the folder last, around the caller's options. The list is a
  // copy, so the caller's own stays as it was.
  options.insert(options.begin(), kSimulation);
  options.push_back(folder);
  return RunWithArguments(options, folder);
}

// One line of the balance table: the figures of a day, then those of the run.
struct BalanceLine {
  int day = 0;
  double rain = 0, outflow = 0, held = 0, residual = 0;
  double runRain = 0, runOutflow = 0, runResidual = 0;
};

std::vector<BalanceLine> ReadBalance(const std::string& folder) {
  std::istringstream lines(ReadWholeFile(folder + "/output/water_balance.csv"));
  std::string line;
  // Drops the heading line.
  std::getline(lines, line);
  std::vector<BalanceLine> days;
  while (std::getline(lines, line)) {
    for (char& c : line) if (c == ',') c = ' ';
    std::istringstream in(line);
    BalanceLine b;
    double share = 0;
    in >> b.day >> b.rain >> b.outflow >> b.held >> b.residual;
    // The share column is empty on a day without rain. Once commas are blanks an empty field
    // vanishes, so reading it anyway would take runRain for the share and shift the columns after
    // it.
    if (b.rain != 0) in >> share;
    in >> b.runRain >> b.runOutflow >> b.runResidual;
    days.push_back(b);
  }
  return days;
}

struct BasinCase {
  // Used in the folder name and as the name of the test case, so it must be unique and hold just
  // letters, digits and underscores.
  const char* label;
  int rows, columns, outlets, levelCells;
  double initialRunoff;  // mm/h: 0 is an empty start
  // Seconds; the conservative scheme refuses a step that does not divide 3600.
  int timeStep;
};

RunFolder MakeBasin(const BasinCase& c, int days) {
  RunFolder run;
  ParameterValues& p = run.parameters;
  p.areaRows = c.rows;
  p.areaColumns = c.columns;
  p.durationDays = days;
  p.timeStepSeconds = c.timeStep;
  p.spaceStep = 4;
  p.channelAreaThreshold = 6;
  p.initialRunoffHeight = c.initialRunoff;
  run.basin = GenerateBasin(c.rows, c.columns, BasinOptions{c.outlets, 3, 2.0, c.levelCells});
  run.stormPeak = 30;
  return run;
}

class ConservativeBasins : public ::testing::TestWithParam<BasinCase> {
 protected:
  // The folder name is empty if the test ended before making one; then there is nothing to remove.
  void TearDown() override {
    if (!HasFailure() && !folder_.empty()) RemoveTree(folder_);
  }
  std::string folder_;
};

// rain - outflow - the change of the water held within 1e-9 of the rain, day by day
// and over the run.
TEST_P(ConservativeBasins, KeepTheirWater) {
  const BasinCase c = GetParam();
  folder_ = MakeScratchFolder(std::string("scheme_") + c.label);
  WriteRunFolder(folder_, MakeBasin(c, 3));
  const ArgumentRun run = Simulate(folder_, {"--quiet", "--scheme", "conservative", "--water-balance"});
  ASSERT_EQ(run.status, 0) << run.errors;
  const std::vector<BalanceLine> days = ReadBalance(folder_);
  ASSERT_EQ(days.size(), 3u);
  double rainSeen = 0;
  for (const BalanceLine& d : days) {
    SCOPED_TRACE(d.day);
    EXPECT_GE(d.held, 0);
    // A day with little or no rain would leave a limit near 0 that rounding alone could break, so
    // the limit never falls below that for a thousandth of runRain. With runRain at 50 and a dry
    // day it is 5e-11.
    EXPECT_LE(std::fabs(d.residual), 1e-9 * std::max(d.rain, d.runRain * 1e-3));
    rainSeen += d.rain;
  }
  // Without rain the balance would hold trivially and the test would show nothing.
  EXPECT_GT(rainSeen, 0);
  EXPECT_LE(std::fabs(days.back().runResidual), 1e-9 * days.back().runRain);
}

// The steps run from 60 to 3600 seconds and each divides the hour. The function at the end names
// the cases by their labels.
INSTANTIATE_TEST_SUITE_P(Table, ConservativeBasins,
                         ::testing::Values(BasinCase{"cell", 3, 3, 1, 0, 0.0, 60},
                                           BasinCase{"chain", 3, 12, 1, 0, 0.0, 60},
                                           BasinCase{"chain_flat", 3, 12, 1, 4, 1.0, 60},
                                           BasinCase{"tree", 12, 14, 1, 0, 0.0, 300},
                                           BasinCase{"tree_wet", 12, 14, 1, 0, 2.0, 120},
                                           BasinCase{"flats", 14, 18, 3, 8, 0.0, 600},
                                           BasinCase{"flats_wet", 14, 18, 3, 8, 2.0, 3600}),
                         [](const ::testing::TestParamInfo<BasinCase>& info) { return std::string(info.param.label); });

class SchemeRuns : public ::testing::Test {
 protected:
  void TearDown() override {
    if (!HasFailure()) {
      for (const std::string& folder : folders_) RemoveTree(folder);
    }
  }
  // Notes the folder before filling it, so that TearDown knows it. The path is returned by value
  // because a later push_back may move the strings in the list.
  std::string Folder(const std::string& label, const RunFolder& run) {
    folders_.push_back(MakeScratchFolder("scheme_" + label));
    WriteRunFolder(folders_.back(), run);
    return folders_.back();
  }
  std::vector<std::string> folders_;
};

// The separators keep the end of one file apart from the start of the next.
std::string Results(const std::string& folder) {
  return ReadWholeFile(folder + "/output/dischargeDaily.bin") + "|" +
         ReadWholeFile(folder + "/output/dischargeHourlyMaxInDay.bin") + "|" +
         ReadWholeFile(folder + "/output/dischargeHourly.bin");
}

const BasinCase kTree{"tree", 12, 14, 2, 3, 0.5, 300};

TEST_F(SchemeRuns, TheSchemesDifferAndTheConservativeGivesTheSameBytesOnAnyThreadCount) {
  const std::string one = Folder("one", MakeBasin(kTree, 2));
  const std::string many = Folder("many", MakeBasin(kTree, 2));
  const std::string specified = Folder("specified", MakeBasin(kTree, 2));
  ASSERT_EQ(Simulate(one, {"--quiet", "--threads", "1", "--scheme", "conservative"}).status, 0);
  // This run also writes the water balance, so equal bytes show that neither the threads nor the
  // accounting alters the results.
  ASSERT_EQ(Simulate(many, {"--quiet", "--threads", "3", "--scheme", "conservative", "--water-balance"}).status, 0);
  ASSERT_EQ(Simulate(specified, {"--quiet", "--scheme", "specified"}).status, 0);
  EXPECT_EQ(Results(one), Results(many));
  // Shows that the option takes effect; two runs of the same scheme would be equal here.
  EXPECT_NE(Results(one), Results(specified));
}

// The rain of day 2 of a two-day run: its hour blocks 25 to 48.
std::string SecondDayRain(const ParameterValues& whole) {
  std::istringstream tokens(StormRainText(whole, 30));
  // A block is six heading numbers and one value for each grid point: 18 words for 12 points, so
  // the first 24 x 18 = 432 words, day 1, are skipped.
  const int perBlock = 6 + whole.inputRows * whole.inputColumns;
  std::string text, token;
  for (int k = 0; tokens >> token; ++k) {
    if (k >= 24 * perBlock) text += token + ((k + 1) % perBlock == 0 ? "\n" : " ");
  }
  return text;
}

TEST_F(SchemeRuns, AWarmStartGoesOnAsTheWholeRun) {
  if (!StateFilesBuilt()) GTEST_SKIP() << "built without netCDF";
  RunFolder two = MakeBasin(kTree, 2);
  two.rainText = StormRainText(two.parameters, 30);
  const std::string whole = Folder("whole", two);
  // Saves the state after both days: the first starts the second run, the other is what that run
  // must arrive at.
  ASSERT_EQ(Simulate(whole, {"--quiet", "--scheme", "conservative", "--save-state", "1,2"}).status, 0);
  const RunState state = ReadStateFile(whole + "/output/state_2020-07-01.nc");
  EXPECT_EQ(state.identity.scheme, kConservativeScheme);
  RunFolder second = MakeBasin(kTree, 1);
  // The second run gets day 2 as its first day of rain, so its inputs are those the whole run saw
  // after the saved state.
  second.rainText = SecondDayRain(two.parameters);
  const std::string next = Folder("next", second);
  ASSERT_EQ(Simulate(next, {"--quiet", "--scheme", "conservative", "--warm-start", whole + "/output/state_2020-07-01.nc",
                            "--save-state", "1"})
                .status,
            0);
  const RunState end = ReadStateFile(whole + "/output/state_2020-07-02.nc");
  const RunState warm = ReadStateFile(next + "/output/state_2020-07-02.nc");
  // Compared for equality without a tolerance: a restart may not change even the last bit.
  EXPECT_EQ(end.discharge, warm.discharge);
  EXPECT_EQ(end.waterHeld, warm.waterHeld);
}

TEST_F(SchemeRuns, AStateOfTheOtherSchemeIsRefused) {
  if (!StateFilesBuilt()) GTEST_SKIP() << "built without netCDF";
  const std::string spinup = Folder("spinup", MakeBasin(kTree, 1));
  // Without --scheme the specified scheme runs, so this state belongs to it.
  ASSERT_EQ(Simulate(spinup, {"--quiet", "--save-state", "end"}).status, 0);
  const std::string state = spinup + "/output/state_2020-07-01.nc";
  const std::string next = Folder("next", MakeBasin(kTree, 1));
  const ArgumentRun run = Simulate(next, {"--quiet", "--scheme", "conservative", "--warm-start", state});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.errors.find("the schemes differ (specified in the state, conservative in this run)"),
            std::string::npos)
      << run.errors;
  const std::string conservative = Folder("conservative", MakeBasin(kTree, 1));
  ASSERT_EQ(Simulate(conservative, {"--quiet", "--scheme", "conservative", "--save-state", "end"}).status, 0);
  // The other way round, in the folder whose first run was refused.
  const ArgumentRun back = Simulate(next, {"--quiet", "--warm-start", conservative + "/output/state_2020-07-01.nc"});
  EXPECT_EQ(back.status, 1);
  EXPECT_NE(back.errors.find("the schemes differ (conservative in the state, specified in this run)"),
            std::string::npos)
      << back.errors;
}

TEST_F(SchemeRuns, ATimeStepThatDoesNotDivideTheHourIsRefused) {
  BasinCase c = kTree;
  // 514 steps of 7 seconds make 3598, which leaves 2 seconds of the hour over.
  c.timeStep = 7;
  const std::string folder = Folder("step", MakeBasin(c, 1));
  const ArgumentRun run = Simulate(folder, {"--quiet", "--scheme", "conservative"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.errors.find("the conservative scheme needs a time step that divides 3600 seconds; timeStepSeconds is 7."),
            std::string::npos)
      << run.errors;
  EXPECT_EQ(Simulate(folder, {"--quiet"}).status, 0);  // the specified scheme runs it
  const ArgumentRun usage = Simulate(folder, {"--scheme", "exact"});
  // An unknown scheme name is a usage error with status 2, while a run refused for its input ends
  // with 1.
  EXPECT_EQ(usage.status, 2);
  EXPECT_NE(usage.errors.find("--scheme needs specified or conservative, not \"exact\""), std::string::npos);
}

}  // namespace

}  // namespace runoff
