// The scheduled time loop (all cores, branch by branch, window by window) must give
// exactly what the plain loop of one pass per level gives: the same console output
// and the same three result files, byte for byte, for 1, 2 and all threads, also on
// basins whose accumulations disagree with their directions, on runs with solver
// warnings, on runs of many windows with any run-ahead, at short time steps, and
// when a result file fails during the run.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <optional>

#include <algorithm>
#include <filesystem>
#include <iostream>

#include "generated_basin.h"
#include "simulation.h"
#include "test_support.h"

namespace runoff {

namespace {

struct Outcome {
  ProgramResult console;
  std::string daily, dailyMax, hourly;
};

Outcome RunCopy(const std::string& source, SimulationOptions options) {
  const std::string run = MakeScratchFolder("schedule");
  CopyTree(source, run);
  Outcome outcome;
  outcome.console = RunInFolder(run, [&] { return RunSimulation(options, StandardOutputLog()); });
  outcome.daily = ReadWholeFile(run + "/output/dischargeDaily.bin");
  outcome.dailyMax = ReadWholeFile(run + "/output/dischargeHourlyMaxInDay.bin");
  outcome.hourly = ReadWholeFile(run + "/output/dischargeHourly.bin");
  // A run that succeeded leaves its three files under their names and nothing else.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(run + "/output")) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"dischargeDaily.bin", "dischargeHourly.bin",
                                             "dischargeHourlyMaxInDay.bin"}));
  RemoveTree(run);
  return outcome;
}

void ExpectSameAsLevelPasses(const RunFolder& folder, const std::string& label,
                             int windowDays = 0, int windowsAhead = -1) {
  const std::string source = MakeScratchFolder("schedule_source");
  WriteRunFolder(source, folder);
  const Outcome reference = RunCopy(source, SimulationOptions{0, true});
  ASSERT_EQ(reference.console.status, 0) << label << "\n" << reference.console.output;
  ASSERT_FALSE(reference.hourly.empty()) << label;
  for (int threads : {1, 2, 0}) {
    SimulationOptions options{threads, false};
    options.windowDays = windowDays;
    options.windowsAhead = windowsAhead;
    const Outcome scheduled = RunCopy(source, options);
    EXPECT_EQ(scheduled.console.status, 0) << label;
    EXPECT_EQ(scheduled.console.output, reference.console.output) << label << ", threads " << threads;
    EXPECT_TRUE(scheduled.daily == reference.daily) << label << ", threads " << threads;
    EXPECT_TRUE(scheduled.dailyMax == reference.dailyMax) << label << ", threads " << threads;
    EXPECT_TRUE(scheduled.hourly == reference.hourly) << label << ", threads " << threads;
  }
  RemoveTree(source);
}

RunFolder Basin(int rows, int columns, int outlets, unsigned seed) {
  RunFolder folder;
  folder.parameters.areaRows = rows;
  folder.parameters.areaColumns = columns;
  folder.parameters.durationDays = 2;
  folder.parameters.timeStepSeconds = 300;
  folder.parameters.channelAreaThreshold = 8;
  folder.basin = GenerateBasin(rows, columns, BasinOptions{outlets, seed, 2.0, 6});
  folder.stormPeak = 30;
  return folder;
}

TEST(ScheduledTimeLoop, EqualsLevelPassesOnConsistentBasins) {
  ExpectSameAsLevelPasses(Basin(18, 23, 3, 11), "three basins");
  RunFolder partial = Basin(21, 17, 4, 12);
  partial.riverList = {partial.basin.riverNumbers[0], partial.basin.riverNumbers[2],
                       partial.basin.riverNumbers[0], -3};
  ExpectSameAsLevelPasses(partial, "two of four rivers listed, one twice");
}

TEST(ScheduledTimeLoop, EqualsLevelPassesWhenAccumulationsDisagreeWithDirections) {
  // Upstream cells with larger, equal, zero or negative accumulations: they run
  // later or never, and their cells downstream read nothing from them.
  RunFolder folder = Basin(20, 20, 2, 13);
  std::vector<std::int32_t>& accumulation = folder.basin.flowAccumulation;
  unsigned state = 99;
  for (std::size_t i = 0; i < accumulation.size(); ++i) {
    state = state * 1664525u + 1013904223u;
    if (accumulation[i] <= 0) continue;
    switch ((state >> 16) % 7) {
      case 0: accumulation[i] = 1 + int((state >> 8) % 60); break;
      case 1: accumulation[i] = 0; break;
      case 2: accumulation[i] = -int((state >> 8) % 5); break;
      case 3: accumulation[i] = 7; break;
      default: break;
    }
  }
  ExpectSameAsLevelPasses(folder, "shuffled accumulations");
}

TEST(ScheduledTimeLoop, EqualsLevelPassesWithSolverWarnings) {
  // A negative initial runoff height makes the slope discharges not a number, so
  // the Newton iteration never converges and warns at every slope node.
  RunFolder folder = Basin(9, 10, 2, 14);
  folder.parameters.durationDays = 1;
  folder.parameters.timeStepSeconds = 1200;
  folder.parameters.spaceStep = 2;
  folder.parameters.initialRunoffHeight = -0.5;
  folder.parameters.channelAreaThreshold = 3;
  const std::string source = MakeScratchFolder("warnings_source");
  WriteRunFolder(source, folder);
  const Outcome reference = RunCopy(source, SimulationOptions{0, true});
  RemoveTree(source);
  ASSERT_NE(reference.console.output.find("Warning at PropagationSpeed.\n\nC : "), std::string::npos);
  ExpectSameAsLevelPasses(folder, "warnings");
}

TEST(ScheduledTimeLoop, EqualsLevelPassesWhenEightNeighboursDrainIntoOneCell) {
  // Only seven upstream slots: the south-eastern neighbour, last in grid order, is
  // not read by the centre.
  RunFolder folder = Basin(5, 5, 1, 17);
  BasinRasters& b = folder.basin;
  const int codes[3][3] = {{4, 5, 6}, {3, 0, 7}, {2, 1, 8}};
  for (int r = 0; r < 5; ++r) {
    for (int c = 0; c < 5; ++c) {
      const std::size_t i = b.Index(r, c);
      const bool interior = r > 0 && r < 4 && c > 0 && c < 4;
      b.riverNumber[i] = interior ? 1 : -1;
      b.flowDirection[i] = interior ? codes[r - 1][c - 1] : 0;
      b.flowAccumulation[i] = !interior ? 0 : (r == 2 && c == 2) ? 9 : 1;
      b.elevation[i] = !interior ? 30.0f : (r == 2 && c == 2) ? 10.0f : 20.0f + float(r + c);
    }
  }
  b.riverNumbers = {1};
  folder.riverList = {1};
  ExpectSameAsLevelPasses(folder, "eight upstream neighbours");
}

TEST(ScheduledTimeLoop, EqualsLevelPassesOverManyWindows) {
  // Seven days: windows of one day with the default run-ahead, none, or more than
  // there are windows, and windows of three days whose last one is short.
  RunFolder folder = Basin(16, 19, 3, 15);
  folder.parameters.durationDays = 7;
  folder.parameters.timeStepSeconds = 900;
  folder.parameters.spaceStep = 2;
  struct Case {
    int windowDays, windowsAhead;
  };
  for (const Case c : {Case{0, -1}, Case{1, 0}, Case{1, 9}, Case{3, 1}}) {
    ExpectSameAsLevelPasses(folder, "windows of " + std::to_string(c.windowDays) + " days, " +
                                        std::to_string(c.windowsAhead) + " ahead",
                            c.windowDays, c.windowsAhead);
  }
}

TEST(ScheduledTimeLoop, EqualsLevelPassesAtShortTimeSteps) {
  // Short steps run in shorter blocks, so that a cell runs ahead of its reader by
  // fewer hours.
  RunFolder folder = Basin(11, 12, 2, 16);
  folder.parameters.durationDays = 1;
  for (int timeStep : {15, 45}) {  // blocks of one and of four hours
    folder.parameters.timeStepSeconds = timeStep;
    ExpectSameAsLevelPasses(folder, "time step " + std::to_string(timeStep) + " s");
  }
}

// The file-size limit of this process lowered for a while, with the signal of a
// write past it ignored, so that such a write fails as on a full disk.
struct FileSizeLimit {
  rlimit saved{};
  void (*savedHandler)(int) = nullptr;
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit lowered = saved;
    lowered.rlim_cur = bytes;
    savedHandler = std::signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &lowered);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, savedHandler);
  }
};

// A result file that fails while the run goes on: the hourly file may not grow past
// 1 MB, so its first buffer to go out (4 MB, on day 3 of 5 here) fails.
class ScheduledResultFailure : public testing::Test {
 protected:
  void SetUp() override {
    RunFolder folder = Basin(120, 120, 3, 16);
    folder.parameters.durationDays = 5;
    folder.parameters.timeStepSeconds = 1800;
    folder.parameters.spaceStep = 1;
    source = MakeScratchFolder("failure_source");
    WriteRunFolder(source, folder);
  }
  void TearDown() override {
    if (!source.empty() && !HasFailure()) RemoveTree(source);
  }

  // Runs a copy whose results of an earlier run are old.bin texts; gives the outcome
  // and the names left in output/.
  Outcome Run(SimulationOptions options, std::vector<std::string>& names, bool full = true) {
    const std::string run = MakeScratchFolder("failure");
    CopyTree(source, run);
    for (const char* name : kResultNames) WriteTextFile(run + "/output/" + name, "old");
    WriteTextFile(run + "/output/dischargeHourly.bin", "old");
    Outcome outcome;
    {
      std::optional<FileSizeLimit> limit;
      if (full) limit.emplace(rlim_t{1} << 20);
      outcome.console = RunInFolder(run, [&] { return RunSimulation(options, StandardOutputLog()); });
    }
    outcome.daily = ReadWholeFile(run + "/output/dischargeDaily.bin");
    outcome.dailyMax = ReadWholeFile(run + "/output/dischargeHourlyMaxInDay.bin");
    for (const auto& entry : std::filesystem::directory_iterator(run + "/output")) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    RemoveTree(run);
    return outcome;
  }

  static constexpr const char* kResultNames[2] = {"dischargeDaily.bin", "dischargeHourlyMaxInDay.bin"};
  std::string source;
};

TEST_F(ScheduledResultFailure, StopsWithTheConsoleOfThePlainLoopAndLeavesEarlierResults) {
  std::vector<std::string> referenceNames;
  const Outcome reference = Run(SimulationOptions{0, true}, referenceNames);
  ASSERT_EQ(reference.console.status, 1);
  ASSERT_TRUE(reference.console.output.ends_with(
      "Runoff simulation ends.\nWrite ./output/dischargeDaily.bin\n"
      "Write ./output/dischargeHourlyMaxInDay.bin\nWrite ./output/dischargeHourly.bin\n"
      "./output/dischargeHourly.bin cannot be written.\n"))
      << reference.console.output;
  const std::vector<std::string> expectedNames = {"dischargeDaily.bin", "dischargeHourly.bin",
                                                  "dischargeHourlyMaxInDay.bin"};
  // The work of a complete run, to see that a failed one stops early.
  CellRunCounters complete;
  std::vector<std::string> completeNames;
  SimulationOptions counted{0, false, &complete};
  ASSERT_EQ(Run(counted, completeNames, false).console.status, 0);
  for (int threads : {1, 2, 0}) {
    std::vector<std::string> names;
    CellRunCounters work;
    const Outcome scheduled = Run(SimulationOptions{threads, false, &work}, names);
    EXPECT_LT(work.nodeUpdates, complete.nodeUpdates) << threads;
    EXPECT_EQ(scheduled.console.status, 1) << threads;
    EXPECT_EQ(scheduled.console.output, reference.console.output) << threads;
    EXPECT_EQ(scheduled.daily, "old") << threads;
    EXPECT_EQ(scheduled.dailyMax, "old") << threads;
    EXPECT_EQ(names, expectedNames) << threads;  // no temporary file is left
  }
  EXPECT_EQ(reference.daily, "old");
  EXPECT_EQ(referenceNames, expectedNames);
}

}  // namespace

}  // namespace runoff
