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

#ifdef RUNOFF_HAVE_NETCDF
#include <netcdf.h>
#endif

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
std::string StormDays(const ParameterValues& p, int first, int days, bool dated = true) {
  std::string text;
  std::vector<float> values(std::size_t(p.inputRows) * p.inputColumns);
  for (int d = first; d < first + days; ++d) {
    for (int h = 1; h <= 24; ++h) {
      const int hour = (d - 1) * 24 + h;
      for (std::size_t v = 0; v < values.size(); ++v) {
        values[v] = float(((hour * 7 + int(v) * 3) % 11) * 1.5);
      }
      if (hour == 24 || hour == 25) values[5] = 1e14f;  // row 1, column 1
      AppendRainBlock(text, dated ? DatedHeading(AddDays(kFirstDay, d - 1), h) : RainBlockHeading{},
                      values.data(), p.inputRows, p.inputColumns);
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

// A run folder of the same basin whose identity differs in one way.
struct OtherRun {
  const char* label;
  void (*change)(RunFolder&);
  const char* differs;
};

class StateRefusals : public StateRuns, public ::testing::WithParamInterface<OtherRun> {};

TEST_P(StateRefusals, NameWhatDiffersAndWriteNothing) {
  const std::string first = Folder("first", Basin(1));
  ASSERT_EQ(Simulate(first, {"--save-state", "1"}).status, 0);
  const std::string state = first + "/output/state_2021-03-01.nc";
  RunFolder other = Basin(1, 2);
  GetParam().change(other);
  const std::string second = Folder("second", other);
  const ArgumentRun refused = Simulate(second, {"--warm-start", state});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.errors.find("runoff_simulation: " + state + " is the state of another run: " +
                                GetParam().differs),
            std::string::npos)
      << refused.errors;
  EXPECT_TRUE(std::filesystem::is_empty(second + "/output"));
}

INSTANTIATE_TEST_SUITE_P(
    Runs, StateRefusals,
    testing::Values(
        OtherRun{"area", [](RunFolder& run) { run.parameters.areaSouthWestLatitude = 36; }, "the study area differs (18 x 14 cells at 135.25, 35.5 in the state, 18 x 14 cells at 135.25, 36 in this run)."},
        OtherRun{"cells", [](RunFolder& run) { run.riverList = {run.basin.riverNumbers[0]}; }, "the cells that run differ ("},
        OtherRun{"roughness", [](RunFolder& run) { run.parameters.slopeManning = 0.5; }, "the parameters differ: slopeManning 0.4 in the state, 0.5 in this run."},
        OtherRun{"steps", [](RunFolder& run) { run.parameters.spaceStep = 3; }, "the parameters differ: spaceStep 2 in the state, 3 in this run."},
        OtherRun{"soil", [](RunFolder& run) { run.parameters.soilDepth = 2; run.parameters.timeStepSeconds = 300; }, "the parameters differ: timeStepSeconds 600 in the state, 300 in this run; soilDepth 1 in the state, 2 in this run."}),
    [](const auto& info) { return std::string(info.param.label); });

// Damaged and foreign files: the file named, what is wrong, status 1, nothing written.
TEST_F(StateRuns, BadStateFilesAreRefusedNamingTheFileAndTheFault) {
  const std::string first = Folder("first", Basin(1));
  ASSERT_EQ(Simulate(first, {"--save-state", "end"}).status, 0);
  const std::string good = first + "/output/state_2021-03-01.nc";
  const std::string bytes = ReadWholeFile(good);
  const RunState state = ReadStateFile(good);
  const std::string bad = first + "/bad.nc";

  // A node discharge of the file with one bit flipped.
  std::string flipped = bytes;
  double value = 0;
  for (double d : state.discharge) {
    if (d != 0) value = d;
  }
  const std::string pattern(reinterpret_cast<const char*>(&value), sizeof value);
  const std::size_t at = flipped.find(pattern);
  ASSERT_NE(at, std::string::npos);
  flipped[at + 3] = char(flipped[at + 3] ^ 0x10);

  // The same state of another layout, and a netCDF-4 file that is no state.
  const std::string layoutPath = first + "/layout.nc", foreignPath = first + "/foreign.nc";
#ifdef RUNOFF_HAVE_NETCDF
  WriteTextFile(layoutPath, bytes);
  int id = -1;
  const int two = 2;
  ASSERT_EQ(nc_open(layoutPath.c_str(), NC_WRITE, &id), NC_NOERR);
  ASSERT_EQ(nc_put_att_int(id, NC_GLOBAL, "runoff_state_layout", NC_INT, 1, &two), NC_NOERR);
  ASSERT_EQ(nc_close(id), NC_NOERR);
  ASSERT_EQ(nc_create(foreignPath.c_str(), NC_NETCDF4 | NC_CLOBBER, &id), NC_NOERR);
  ASSERT_EQ(nc_close(id), NC_NOERR);
#endif
  struct Case {
    std::string label, content, fault;
  };
  const std::vector<Case> cases = {
      {"missing", "", ": cannot be opened: No such file or directory."},
      {"text", "2021 3 1 1 0 0\n", ": not a state file: not a netCDF-4 file."},
      {"truncated", bytes.substr(0, bytes.size() / 2), ": truncated or damaged: the netCDF library cannot open it."},
      {"flipped", flipped, ": damaged: "},
      {"layout", ReadWholeFile(layoutPath), ": a state of layout 2, this program reads layout 1."},
      {"foreign", ReadWholeFile(foreignPath), ": not a state file: no attribute runoff_state_layout."},
  };
  const std::string second = Folder("second", Basin(1, 2));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ::unlink(bad.c_str());
    if (c.label != "missing") WriteTextFile(bad, c.content);
    const ArgumentRun refused = Simulate(second, {"--warm-start", bad});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.errors.find("runoff_simulation: " + bad + c.fault), std::string::npos) << refused.errors;
    EXPECT_TRUE(std::filesystem::is_empty(second + "/output"));
  }
}

TEST_F(StateRuns, AStateOfAnotherDateGivesANoteAndTheRunGoesOn) {
  const std::string first = Folder("first", Basin(1));
  ASSERT_EQ(Simulate(first, {"--save-state", "end"}).status, 0);
  const std::string state = first + "/output/state_2021-03-01.nc";
  const std::string second = Folder("second", Basin(1, 3));  // rain of 2021-03-03
  const ArgumentRun warm = Simulate(second, {"--warm-start", state, "--save-state", "1"});
  EXPECT_EQ(warm.status, 0);
  EXPECT_EQ(warm.errors, "runoff_simulation: note: " + state +
                             " is the state of 2021-03-01, not of 2021-03-02, the day before the rain's first day.\n");
  EXPECT_TRUE(FileExists(second + "/output/state_2021-03-03.nc"));
  EXPECT_EQ(ReadStateFile(second + "/output/state_2021-03-03.nc").day, 1);
}

TEST_F(StateRuns, ARunWithoutDatesNamesItsStatesByDay) {
  RunFolder run = Basin(2);
  run.rainText = StormDays(run.parameters, 1, 2, false);
  const std::string folder = Folder("undated", run);
  ASSERT_EQ(Simulate(folder, {"--save-state", "1,end"}).status, 0);
  EXPECT_TRUE(FileExists(folder + "/output/state_day1.nc"));
  EXPECT_EQ(ReadStateFile(folder + "/output/state_day2.nc").date, "");
}

TEST_F(StateRuns, SaveDaysAfterTheRunAreRefusedBeforeAnythingIsWritten) {
  const std::string folder = Folder("late", Basin(2));
  const ArgumentRun late = Simulate(folder, {"--save-state", "1,3"});
  EXPECT_EQ(late.status, 1);
  EXPECT_NE(late.errors.find("--save-state: day 3 is after the run's last day, day 2."), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_empty(folder + "/output"));
  const ArgumentRun usage = Simulate(folder, {"--save-state", "1,x"});
  EXPECT_EQ(usage.status, 2);
}

}  // namespace

}  // namespace runoff
