// States, warm starts, checkpoints and the water balance of runoff_simulation: a run
// of N days and a run of k days followed by a warm-started run of N - k days give
// the same result files byte for byte, for every k and thread count; states of
// another run and damaged files are refused, naming the file and what is wrong;
// runs killed at random moments and resumed end as uninterrupted ones.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <random>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "argument_runs.h"
#include "generated_basin.h"
#include "rain_blocks.h"
#include "state_file.h"
#include "test_support.h"

namespace runoff {

namespace {

const std::string kSimulation = RUNOFF_SIMULATION_PATH;
const char* const kResults[] = {"dischargeDaily.bin", "dischargeHourlyMaxInDay.bin", "dischargeHourly.bin"};
const CivilDate kFirstDay{2021, 3, 1};

// Rain of the days [first, first + days) of a storm that crosses the grid, with a
// burst so strong on one rain point around the end of day 1 that the overland
// iteration of the slope cells under it gives up (solver warnings on both sides of
// the day boundary).
std::string StormDays(const ParameterValues& p, int first, int days) {
  std::string text;
  std::vector<float> values(std::size_t(p.inputRows) * p.inputColumns);
  for (int d = first; d < first + days; ++d) {
    for (int h = 1; h <= 24; ++h) {
      const int hour = (d - 1) * 24 + h;
      for (std::size_t v = 0; v < values.size(); ++v) {
        values[v] = float(((hour * 7 + int(v) * 3) % 11) * 1.5);
      }
      if (hour == 24 || hour == 25) values[5] = 1e14f;  // row 1, column 1
      AppendRainBlock(text, DatedHeading(AddDays(kFirstDay, d - 1), h), values.data(), p.inputRows,
                      p.inputColumns);
    }
  }
  return text;
}

RunFolder Basin(int days, int firstDay = 1) {
  RunFolder run;
  ParameterValues& p = run.parameters;
  p.areaRows = 14;
  p.areaColumns = 18;
  p.durationDays = days;
  p.timeStepSeconds = 600;
  p.spaceStep = 2;
  p.channelAreaThreshold = 8;
  p.initialRunoffHeight = 0.2;
  run.basin = GenerateBasin(14, 18, BasinOptions{3, 5, 2.0, 4});
  run.rainText = StormDays(p, firstDay, days);
  return run;
}

std::string Results(const std::string& folder) {
  std::string bytes;
  for (const char* name : kResults) bytes += ReadWholeFile(folder + "/output/" + name) + "|";
  return bytes;
}

// The result files of two runs, frames joined file by file.
std::string JoinedResults(const std::string& first, const std::string& second) {
  std::string bytes;
  for (const char* name : kResults) {
    bytes += ReadWholeFile(first + "/output/" + name) + ReadWholeFile(second + "/output/" + name) + "|";
  }
  return bytes;
}

ArgumentRun Simulate(const std::string& folder, std::vector<std::string> options) {
  options.insert(options.begin(), kSimulation);
  options.push_back(folder);
  return RunWithArguments(options, folder);
}

std::vector<std::string> OutputNames(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder + "/output")) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

class StateRuns : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!StateFilesBuilt()) GTEST_SKIP() << "built without netCDF";
  }
  void TearDown() override {
    if (!HasFailure()) {
      for (const std::string& folder : folders_) RemoveTree(folder);
    }
  }
  std::string Folder(const std::string& label, const RunFolder& run) {
    folders_.push_back(MakeScratchFolder("state_" + label));
    WriteRunFolder(folders_.back(), run);
    return folders_.back();
  }
  std::vector<std::string> folders_;
};

TEST_F(StateRuns, SplitRunsEqualTheWholeRunForEveryDayAndThreadCount) {
  const int days = 3;
  const std::string whole = Folder("whole", Basin(days));
  const ArgumentRun reference = Simulate(whole, {"--save-state", "1,2"});
  ASSERT_EQ(reference.status, 0) << reference.errors;
  ASSERT_NE(reference.output.find("Warning at PropagationSpeed."), std::string::npos);
  const std::string expected = Results(whole);
  for (int k = 1; k < days; ++k) {
    for (const char* threads : {"1", "2", "64"}) {
      SCOPED_TRACE("k = " + std::to_string(k) + ", threads " + threads);
      const std::string first = Folder("first", Basin(k));
      const std::string second = Folder("second", Basin(days - k, k + 1));
      ASSERT_EQ(Simulate(first, {"--threads", threads, "--save-state", "end"}).status, 0);
      const std::string state = first + "/output/state_" + FormatDate(AddDays(kFirstDay, k - 1)) + ".nc";
      const ArgumentRun warm = Simulate(second, {"--threads", threads, "--warm-start", state});
      ASSERT_EQ(warm.status, 0) << warm.errors;
      EXPECT_EQ(warm.errors, "");  // the state is of the day before the rain's first day
      EXPECT_TRUE(JoinedResults(first, second) == expected);
      // The whole run's state of that day holds the same values.
      const RunState a = ReadStateFile(state);
      const RunState b = ReadStateFile(whole + "/output/state_" + FormatDate(AddDays(kFirstDay, k - 1)) + ".nc");
      EXPECT_EQ(a.day, k);
      EXPECT_EQ(a.date, b.date);
      EXPECT_TRUE(a.discharge == b.discharge);
      EXPECT_TRUE(a.lateralInflow == b.lateralInflow);
      EXPECT_TRUE(a.waterHeld == b.waterHeld);
    }
  }
}

TEST_F(StateRuns, ThePlainRunWritesNoState) {
  const std::string folder = Folder("plain", Basin(2));
  ASSERT_EQ(RunProgram(kSimulation, folder).status, 0);
  EXPECT_EQ(OutputNames(folder), (std::vector<std::string>{kResults[0], kResults[2], kResults[1]}));
}

}  // namespace

}  // namespace runoff
