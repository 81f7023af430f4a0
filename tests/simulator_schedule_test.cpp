// The scheduled time loop (all cores, branch by branch) must give exactly what the
// plain loop of one pass per level gives: the same console output and the same
// three result files, byte for byte, for 1, 2 and all threads, also on basins whose
// accumulations disagree with their directions and on runs with solver warnings.
#include <gtest/gtest.h>

#include <iostream>

#include "generated_basin.h"
#include "simulation.h"
#include "test_support.h"

namespace {

struct Outcome {
  ProgramResult console;
  std::string daily, dailyMax, hourly;
};

Outcome RunCopy(const std::string& source, SimulationOptions options) {
  const std::string run = MakeScratchFolder("schedule");
  CopyTree(source, run);
  Outcome outcome;
  outcome.console = RunInFolder(run, [&] { return RunSimulation(options); });
  outcome.daily = ReadWholeFile(run + "/output/dischargeDaily.bin");
  outcome.dailyMax = ReadWholeFile(run + "/output/dischargeHourlyMaxInDay.bin");
  outcome.hourly = ReadWholeFile(run + "/output/dischargeHourly.bin");
  RemoveTree(run);
  return outcome;
}

void ExpectSameAsLevelPasses(const RunFolder& folder, const std::string& label) {
  const std::string source = MakeScratchFolder("schedule_source");
  WriteRunFolder(source, folder);
  const Outcome reference = RunCopy(source, SimulationOptions{0, true});
  ASSERT_EQ(reference.console.status, 0) << label << "\n" << reference.console.output;
  ASSERT_FALSE(reference.hourly.empty()) << label;
  for (int threads : {1, 2, 0}) {
    const Outcome scheduled = RunCopy(source, SimulationOptions{threads, false});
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

}  // namespace
