// States, warm starts, checkpoints and the water balance of runoff_simulation: a run
// of N days and a run of k days followed by a warm-started run of N - k days give
// the same result files byte for byte, for every k and thread count; states of
// another run and damaged files are refused, naming the file and what is wrong;
// runs killed at points spread over the run and resumed end as uninterrupted ones.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sstream>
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
#include "series_netcdf.h"
#include "state_file.h"
#include "test_support.h"

namespace runoff {

namespace {

// The tests start the built program as a child process, so they check its exit status, its error
// text and the files it leaves. State files are also read within the test process, through
// ReadStateFile.
const std::string kSimulation = RUNOFF_SIMULATION_PATH;
// The order is that of writing, not of sorting: sorted by name, dischargeHourly.bin comes before
// dischargeHourlyMaxInDay.bin, which is why PlainRun compares with the indices 0, 2, 1.
const char* const kResults[] = {"dischargeDaily.bin", "dischargeHourlyMaxInDay.bin", "dischargeHourly.bin"};
// Date of storm day 1; storm day d is AddDays(kFirstDay, d - 1). Several tests spell out names
// such as state_2021-03-01.nc, so they have to change along with this date.
const CivilDate kFirstDay{2021, 3, 1};

// Rain of the days [first, first + days) of a storm that crosses the grid, with a
// burst so strong on one rain point around the end of day 1 that the overland
// iteration of the slope cells under it gives up (solver warnings on both sides of
// the day boundary).
std::string StormDays(const ParameterValues& p, int first, int days, bool dated = true) {
  std::string text;
  std::vector<float> values(std::size_t(p.inputRows) * p.inputColumns);
  // Days are counted from the start of the storm, not of the run. The rain of days 1 to k followed
  // by that of days k + 1 to N is therefore the rain of the whole run, which the split runs rely
  // on.
  for (int d = first; d < first + days; ++d) {
    for (int h = 1; h <= 24; ++h) {
      // Hours go on across midnight: day 2, hour 1 is hour 25.
      const int hour = (d - 1) * 24 + h;
      for (std::size_t v = 0; v < values.size(); ++v) {
        // Multiples of 1.5 from 0 to 15, a function of storm hour and rain point alone. Hour 1
        // gives 7 % 11 x 1.5 = 10.5 at point 0 and 13 % 11 x 1.5 = 3 at point 2.
        values[v] = float(((hour * 7 + int(v) * 3) % 11) * 1.5);
      }
      // Hour 24 closes day 1 and hour 25 opens day 2, so a split at k = 1 puts one burst hour into
      // each run. The loop above refills every value at the next hour, so nothing of the burst
      // stays behind.
      if (hour == 24 || hour == 25) values[5] = 1e14f;  // row 1, column 1
      AppendRainBlock(text, dated ? DatedHeading(AddDays(kFirstDay, d - 1), h) : RainBlockHeading{},
                      values.data(), p.inputRows, p.inputColumns);
    }
  }
  return text;
}

// Only the length and the rain depend on the arguments. Grid, basin seed and parameters are fixed,
// so a state saved by one such run fits another one; firstDay chooses the storm day at which the
// rain begins.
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
  // Made last, since StormDays takes the size of the rain grid from the parameters.
  run.rainText = StormDays(p, firstDay, days);
  return run;
}

// The bar closes each file's bytes, so that bytes which move from the end of one file to the start
// of the next still change the joined string.
std::string Results(const std::string& folder) {
  std::string bytes;
  for (const char* name : kResults) bytes += ReadWholeFile(folder + "/output/" + name) + "|";
  return bytes;
}

// The result files of two runs, frames joined file by file.
std::string JoinedResults(const std::string& first, const std::string& second) {
  // The bar follows both parts of a file and does not stand between them, so that the string can
  // be compared directly with Results() of the whole run.
  std::string bytes;
  for (const char* name : kResults) {
    bytes += ReadWholeFile(first + "/output/" + name) + ReadWholeFile(second + "/output/" + name) + "|";
  }
  return bytes;
}

// Builds the command line as program, options, folder. The options are taken by value because they
// are extended here.
ArgumentRun Simulate(const std::string& folder, std::vector<std::string> options) {
  options.insert(options.begin(), kSimulation);
  options.push_back(folder);
  return RunWithArguments(options, folder);
}

// Sorted, because a directory iterator gives its entries in no specified order and the tests
// compare whole lists.
std::vector<std::string> OutputNames(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder + "/output")) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Skips its tests in a build without netCDF and keeps track of the scratch folders of a test. They
// are removed only when the test passed, so that the files of a failed one can be looked at.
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
    // Returned by value: a reference into folders_ would dangle once a later call makes the vector
    // grow.
    return folders_.back();
  }
  std::vector<std::string> folders_;
};

// One run of three days is the reference. For k = 1 and 2 and each thread count, a run of k days
// saves its end state and a second run warm-starts from it with the rain of the remaining days;
// results and states are then compared with the reference.
TEST_F(StateRuns, SplitRunsEqualTheWholeRunForEveryDayAndThreadCount) {
  const int days = 3;
  const std::string whole = Folder("whole", Basin(days));
  // The reference saves the states of both possible split days, to be compared with the end states
  // of the first runs below.
  const ArgumentRun reference = Simulate(whole, {"--save-state", "1,2"});
  ASSERT_EQ(reference.status, 0) << reference.errors;
  // Guards the premise of the test: without solver warnings the burst at the day boundary would
  // have tested nothing.
  ASSERT_NE(reference.output.find("Warning at PropagationSpeed."), std::string::npos);
  const std::string expected = Results(whole);
  for (int k = 1; k < days; ++k) {
    for (const char* threads : {"1", "2", "64"}) {
      SCOPED_TRACE("k = " + std::to_string(k) + ", threads " + threads);
      const std::string first = Folder("first", Basin(k));
      // For k = 1 this run has two days with the rain of storm days 2 and 3; its own day count
      // starts again at 1.
      const std::string second = Folder("second", Basin(days - k, k + 1));
      ASSERT_EQ(Simulate(first, {"--threads", threads, "--save-state", "end"}).status, 0);
      // The state is named after the last day simulated: k = 2 gives state_2021-03-02.nc.
      const std::string state = first + "/output/state_" + FormatDate(AddDays(kFirstDay, k - 1)) + ".nc";
      const ArgumentRun warm = Simulate(second, {"--threads", threads, "--warm-start", state});
      ASSERT_EQ(warm.status, 0) << warm.errors;
      EXPECT_EQ(warm.errors, "");  // the state is of the day before the rain's first day
      // Compared inside EXPECT_TRUE, so that a failure does not print whole binary files as
      // EXPECT_EQ would.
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

// Stands outside the StateRuns fixture, so it also runs in a build without netCDF.
TEST(PlainRun, WritesNoState) {
  const std::string folder = MakeScratchFolder("state_plain");
  WriteRunFolder(folder, Basin(2));
  ASSERT_EQ(RunProgram(kSimulation, folder).status, 0);
  EXPECT_EQ(OutputNames(folder), (std::vector<std::string>{kResults[0], kResults[2], kResults[1]}));
  if (!HasFailure()) RemoveTree(folder);
}

// A run folder of the same basin whose identity differs in one way.
struct OtherRun {
  // Becomes the end of the test's name, so it has to be unique and made of letters, digits and
  // underscores.
  const char* label;
  // Applied to a run that differs from the saved one only in its rain day, before its folder is
  // written. A plain function pointer, so the lambdas below cannot capture anything.
  void (*change)(RunFolder&);
  // The text expected right after "is the state of another run: ". It may be just the beginning,
  // as in the "cells" case, which stops at the bracket.
  const char* differs;
};

// StateRuns already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class StateRefusals : public StateRuns, public ::testing::WithParamInterface<OtherRun> {};

TEST_P(StateRefusals, NameWhatDiffersAndWriteNothing) {
  const std::string first = Folder("first", Basin(1));
  ASSERT_EQ(Simulate(first, {"--save-state", "1"}).status, 0);
  const std::string state = first + "/output/state_2021-03-01.nc";
  // The rain of storm day 2 follows directly on the saved day 1, so the date gives no cause for
  // complaint and the change applied next is the only one.
  RunFolder other = Basin(1, 2);
  GetParam().change(other);
  const std::string second = Folder("second", other);
  const ArgumentRun refused = Simulate(second, {"--warm-start", state});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.errors.find("runoff_simulation: " + state + " is the state of another run: " +
                                GetParam().differs),
            std::string::npos)
      << refused.errors;
  // The refusal has to come before any result file is created, temporary ones included.
  EXPECT_TRUE(std::filesystem::is_empty(second + "/output"));
}

// The "soil" case changes two parameters and expects both in one message, joined by a semicolon,
// with timeStepSeconds first although soilDepth is set first: the order of the message is not that
// of the changes.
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
  // Each case puts other bytes under the same name bad.nc, and the same second run tries to start
  // from it. The messages must tell the faults apart, since each calls for a different remedy.
  const std::string first = Folder("first", Basin(1));
  ASSERT_EQ(Simulate(first, {"--save-state", "end"}).status, 0);
  const std::string good = first + "/output/state_2021-03-01.nc";
  const std::string bytes = ReadWholeFile(good);
  const RunState state = ReadStateFile(good);
  const std::string bad = first + "/bad.nc";

  // A node discharge of the file with one bit flipped.
  std::string flipped = bytes;
  double value = 0;
  // Ends with the last discharge that is not zero. Eight zero bytes would be found in many places
  // of the file, so a zero could not serve as the pattern to search for.
  for (double d : state.discharge) {
    if (d != 0) value = d;
  }
  // The value as it lies in memory. The search works only while the file stores its doubles
  // uncompressed and in this machine's byte order; the assertion on the position fails if that
  // ceases to hold.
  const std::string pattern(reinterpret_cast<const char*>(&value), sizeof value);
  const std::size_t at = flipped.find(pattern);
  ASSERT_NE(at, std::string::npos);
  // On a little-endian machine this is bit 28 of the mantissa, a relative change of at most 2^-24,
  // about 6e-8. The value stays finite and plausible, so a check of ranges would not notice it.
  flipped[at + 3] = char(flipped[at + 3] ^ 0x10);

  // The same state of another layout, and a netCDF-4 file that is no state.
  const std::string layoutPath = first + "/layout.nc", foreignPath = first + "/foreign.nc";
#ifdef RUNOFF_HAVE_NETCDF
  // Starts from the good file and alters nothing but the layout attribute through the library, so
  // the file stays readable and the refusal must come from the layout number.
  WriteTextFile(layoutPath, bytes);
  int id = -1;
  const int two = 2;
  ASSERT_EQ(nc_open(layoutPath.c_str(), NC_WRITE, &id), NC_NOERR);
  ASSERT_EQ(nc_put_att_int(id, NC_GLOBAL, "runoff_state_layout", NC_INT, 1, &two), NC_NOERR);
  ASSERT_EQ(nc_close(id), NC_NOERR);
  // An empty but valid netCDF-4 file: it opens without error and simply lacks the attribute that
  // marks a state.
  ASSERT_EQ(nc_create(foreignPath.c_str(), NC_NETCDF4 | NC_CLOBBER, &id), NC_NOERR);
  ASSERT_EQ(nc_close(id), NC_NOERR);
#endif
  struct Case {
    std::string label, content, fault;
  };
  // The truncated file still begins like a netCDF-4 file, so it gets another message than the text
  // file, which is recognised as foreign from its start.
  const std::vector<Case> cases = {
      {"missing", "", ": cannot be opened: No such file or directory."},
      {"text", "2021 3 1 1 0 0\n", ": not a state file: not a netCDF-4 file."},
      {"truncated", bytes.substr(0, bytes.size() / 2), ": truncated or damaged: the netCDF library cannot open it."},
      {"flipped", flipped, ": damaged: "},
      {"layout", ReadWholeFile(layoutPath), ": a state of layout 2, this program reads layout 1."},
      {"foreign", ReadWholeFile(foreignPath), ": not a state file: no attribute runoff_state_layout."},
  };
  // One folder serves all cases, because a refused run must leave its output folder empty for the
  // next.
  const std::string second = Folder("second", Basin(1, 2));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ::unlink(bad.c_str());
    // The missing case leaves the path without a file; its empty content is not written, since an
    // empty file would be another fault.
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
  // Day 2 lies between the state and this rain. Such a gap is only noted on the error output, and
  // the run still ends with status 0.
  const std::string second = Folder("second", Basin(1, 3));  // rain of 2021-03-03
  const ArgumentRun warm = Simulate(second, {"--warm-start", state, "--save-state", "1"});
  EXPECT_EQ(warm.status, 0);
  EXPECT_EQ(warm.errors, "runoff_simulation: note: " + state +
                             " is the state of 2021-03-01, not of 2021-03-02, the day before the rain's first day.\n");
  EXPECT_TRUE(FileExists(second + "/output/state_2021-03-03.nc"));
  // The file name follows the calendar date of the rain, while the day stored inside counts from
  // the start of this run: 2021-03-03 is its day 1.
  EXPECT_EQ(ReadStateFile(second + "/output/state_2021-03-03.nc").day, 1);
}

TEST_F(StateRuns, ARunWithoutDatesNamesItsStatesByDay) {
  RunFolder run = Basin(2);
  // Same rain as before, but the block headings carry no dates.
  run.rainText = StormDays(run.parameters, 1, 2, false);
  const std::string folder = Folder("undated", run);
  ASSERT_EQ(Simulate(folder, {"--save-state", "1,end"}).status, 0);
  EXPECT_TRUE(FileExists(folder + "/output/state_day1.nc"));
  EXPECT_EQ(ReadStateFile(folder + "/output/state_day2.nc").date, "");
}

TEST_F(StateRuns, SaveDaysAfterTheRunAreRefusedBeforeAnythingIsWritten) {
  const std::string folder = Folder("late", Basin(2));
  // Day 1 is a valid request, yet nothing may be written for it either: the whole list is checked
  // before the run starts.
  const ArgumentRun late = Simulate(folder, {"--save-state", "1,3"});
  EXPECT_EQ(late.status, 1);
  EXPECT_NE(late.errors.find("--save-state: day 3 is after the run's last day, day 2."), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_empty(folder + "/output"));
  // A list that cannot be parsed is a usage error with status 2; a well-formed day that does not
  // fit the run gives status 1.
  const ArgumentRun usage = Simulate(folder, {"--save-state", "1,x"});
  EXPECT_EQ(usage.status, 2);
}

// The water balance: a line per day whose residual is rain - outflow - the change of
// the water held, which is the sum of the water held in the cells of that day's state.
TEST_F(StateRuns, TheWaterBalanceAddsUpDayByDay) {
  const std::string folder = Folder("balance", Basin(3));
  // Saves a state for each day, so that the held water of every line can be checked against the
  // sum over the cells.
  ASSERT_EQ(Simulate(folder, {"--water-balance", "--save-state", "1,2,3"}).status, 0);
  std::istringstream lines(ReadWholeFile(folder + "/output/water_balance.csv"));
  std::string line;
  std::getline(lines, line);
  EXPECT_EQ(line, "day,rain_m3,outflow_m3,held_m3,residual_m3,residual_share");
  // The water in the cells before day 1 is not in the table, and it is not zero because the basin
  // starts with a runoff height. The residual is therefore recomputed from day 2 on only.
  double heldBefore = 0;
  int day = 0;
  while (std::getline(lines, line)) {
    ++day;
    SCOPED_TRACE(line);
    double values[5] = {};
    char comma = 0;
    std::istringstream in(line);
    int number = 0;
    in >> number;
    // Reads a comma and then a number, five times: rain, outflow, held, residual and the
    // residual's share of the rain.
    for (double& value : values) in >> comma >> value;
    EXPECT_EQ(number, day);
    const double rain = values[0], outflow = values[1], held = values[2], residual = values[3];
    const RunState state = ReadStateFile(folder + "/output/state_" + FormatDate(AddDays(kFirstDay, day - 1)) + ".nc");
    double cells = 0;
    for (double h : state.waterHeld) cells += h;
    EXPECT_NEAR(held, cells, 0.001);
    EXPECT_GT(rain, 0);
    EXPECT_GT(outflow, 0);
    if (day > 1) {
      // The figures were read back from decimal text, so the tolerance has to cover the rounding
      // of the rain, the outflow, two days of held water and the residual itself.
      EXPECT_NEAR(residual, rain - outflow - (held - heldBefore), 0.003);
    }
    // Relative tolerance for the printed digits, plus a tiny absolute one for a residual at or
    // near zero, where the relative one vanishes.
    EXPECT_NEAR(values[4], residual / rain, 1e-5 * std::fabs(residual / rain) + 1e-12);
    heldBefore = held;
  }
  // Without this count a file with a header and no lines would pass, as the loop would not run at
  // all.
  EXPECT_EQ(day, 3);
}

// HDF5 keeps its error printing per thread: a state read on a thread other than
// the one that used netCDF first must print nothing.
TEST_F(StateRuns, StatesReadOnAnyThreadPrintNothing) {
  const std::string folder = Folder("threads", Basin(1));
  ASSERT_EQ(Simulate(folder, {"--save-state", "end"}).status, 0);
  const std::string state = folder + "/output/state_2021-03-01.nc";
  // Makes this thread the one that uses the library first; the threads started below are then the
  // later ones that the test is about.
  const RunState first = ReadStateFile(state);
  const std::string errors = folder + "/errors.txt";
  std::fflush(stderr);
  // Keeps a duplicate of the error output to restore it later. The descriptor itself is
  // redirected, not just the C++ stream, so that whatever C code in the libraries prints is caught
  // too.
  const int kept = ::dup(2);
  const int file = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ::dup2(file, 2);
  RunState again;
  // Each thread is joined before the next one starts, so again and first need no lock. The first
  // thread covers writing and reading, the second reading alone.
  std::thread([&] {
    WriteStateFile(folder + "/copy.nc", first);
    again = ReadStateFile(folder + "/copy.nc");
  }).join();
  std::thread([&] { again = ReadStateFile(state); }).join();
  // Flushed while descriptor 2 still points to the file, so that buffered text is counted and does
  // not turn up on the restored error output.
  std::fflush(stderr);
  ::dup2(kept, 2);
  ::close(kept);
  ::close(file);
  EXPECT_EQ(ReadWholeFile(errors), "");
  EXPECT_TRUE(again.discharge == first.discharge);
}

// A build without netCDF refuses the options that need it, before anything is read.
TEST(StateOptionsWithoutNetcdf, AreRefusedWithAMessage) {
  if (StateFilesBuilt()) GTEST_SKIP() << "built with netCDF";
  const std::string folder = MakeScratchFolder("state_without_netcdf");
  WriteRunFolder(folder, Basin(1));
  // The state x.nc does not exist. The expected message speaks of the missing library and not of
  // the file, so the refusal comes before the path is opened.
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{"--save-state", "end"}, {"--warm-start", "x.nc"}, {"--resume"}}) {
    const ArgumentRun refused = Simulate(folder, options);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.output, "");
    EXPECT_EQ(refused.errors, "runoff_simulation: --save-state, --warm-start, --checkpoint-days and --resume need "
                              "the netCDF library, which this build does not have.\n");
  }
  EXPECT_TRUE(std::filesystem::is_empty(folder + "/output"));
  // The water balance needs no state file.
  EXPECT_EQ(Simulate(folder, {"--water-balance"}).status, 0);
  EXPECT_TRUE(FileExists(folder + "/output/water_balance.csv"));
  if (!HasFailure()) RemoveTree(folder);
}

// ---- Checkpoints and resumed runs ----

// Long enough to be killed at chosen moments, without the solver's warnings.
RunFolder LongBasin() {
  RunFolder run = Basin(5);
  ParameterValues& p = run.parameters;
  p.areaRows = 24;
  p.areaColumns = 24;
  p.timeStepSeconds = 300;
  p.spaceStep = 4;
  p.inputRows = 4;  // rain over the whole area
  run.basin = GenerateBasin(24, 24, BasinOptions{4, 9, 2.0, 10});
  run.rainText = StormRainText(p, 20.0);
  return run;
}

// With --resume in it, the same command serves to start a run and to continue it; without a
// checkpoint it only gives a note. The value after --checkpoint-days must stay at index 1, where a
// test below replaces it.
const std::vector<std::string> kCheckpointed = {"--checkpoint-days", "1", "--water-balance", "--resume"};

std::string ResultsAndBalance(const std::string& folder) {
  return Results(folder) + ReadWholeFile(folder + "/output/water_balance.csv");
}

class CheckpointRuns : public StateRuns {
 protected:
  static void SetUpTestSuite() {
    if (!StateFilesBuilt()) return;
    source_ = MakeScratchFolder("state_checkpoint_source");
    WriteRunFolder(source_, LongBasin());
    const std::string whole = MakeScratchFolder("state_whole");
    CopyTree(source_, whole);
    wholeStatus_ = Simulate(whole, kCheckpointed).status;
    expected_ = ResultsAndBalance(whole);
    hourlyBytes_ = ReadWholeFile(whole + "/output/dischargeHourly.bin").size();
    RemoveTree(whole);
  }
  static void TearDownTestSuite() {
    if (!source_.empty()) RemoveTree(source_);
  }
  void SetUp() override {
    StateRuns::SetUp();
    if (!IsSkipped()) {
      ASSERT_EQ(wholeStatus_, 0);
    }
  }
  std::string Copy(const std::string& label) {
    folders_.push_back(MakeScratchFolder("state_" + label));
    CopyTree(source_, folders_.back());
    return folders_.back();
  }
  static ChildProgram StartCheckpointed(const std::string& folder, const std::vector<std::string>& more = {}) {
    std::vector<std::string> command = {kSimulation, "--quiet"};
    command.insert(command.end(), kCheckpointed.begin(), kCheckpointed.end());
    command.insert(command.end(), more.begin(), more.end());
    command.push_back(folder);
    return StartChild(command, folder, true);
  }
  // Starts the checkpointed run in folder and kills it once the hourly results of
  // days have been written (0: at once, in the setup). The moment is a point of the
  // run's progress, not of the clock, so that it is the same part of the run however
  // loaded the machine is.
  static void KillWhenWritten(const std::string& folder, int days) {
    const ChildProgram child = StartCheckpointed(folder);
    const std::string partial = folder + "/output/dischargeHourly.bin.partial";
    const std::uintmax_t wanted = hourlyBytes_ / std::uintmax_t(LongBasin().parameters.durationDays) * days;
    const auto written = [&] {
      std::error_code error;
      const std::uintmax_t bytes = std::filesystem::file_size(partial, error);
      return !error && bytes >= wanted;
    };
    while (days > 0 && !written() && ::waitpid(child.pid, nullptr, WNOHANG) == 0) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ::kill(child.pid, SIGKILL);
    CollectOutput(child.pid, child.output);
  }
  // Starts it and kills it as soon as its first checkpoint is there.
  static void KillAtCheckpoint(const std::string& folder, const std::vector<std::string>& more = {}) {
    const ChildProgram child = StartCheckpointed(folder, more);
    while (!FileExists(folder + "/output/checkpoint.nc") && ::waitpid(child.pid, nullptr, WNOHANG) == 0) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ::kill(child.pid, SIGKILL);
    CollectOutput(child.pid, child.output);
  }
  static inline std::string source_;
  static inline int wholeStatus_ = -1;
  static inline std::size_t hourlyBytes_ = 0;
  static inline std::string expected_;
};

TEST_F(CheckpointRuns, RunsKilledAnywhereEndAsTheUninterruptedRun) {
  // In the setup, after the first, a middle and the last but one day of the five,
  // and twice in a row; each the days of hourly results written when the kill comes.
  ASSERT_EQ(LongBasin().parameters.durationDays, 5);
  const std::vector<std::vector<int>> kills = {{0}, {1}, {3}, {4}, {2, 4}};
  for (const std::vector<int>& days : kills) {
    const std::string folder = Copy("killed");
    SCOPED_TRACE("killed after day " + std::to_string(days.back()));
    for (int day : days) KillWhenWritten(folder, day);
    const ArgumentRun resumed = Simulate(folder, kCheckpointed);
    ASSERT_EQ(resumed.status, 0) << resumed.errors;
    EXPECT_TRUE(ResultsAndBalance(folder) == expected_);
    EXPECT_FALSE(FileExists(folder + "/output/checkpoint.nc"));
    for (const std::string& name : OutputNames(folder)) {
      EXPECT_EQ(name.find(".partial"), std::string::npos) << name;
      EXPECT_EQ(name.find(".resume"), std::string::npos) << name;
    }
  }
}

// A checkpoint at the end of each day: the run killed after one goes on from
// there, whatever it had written after it.
TEST_F(CheckpointRuns, ResumeGoesOnFromTheLastCheckpoint) {
  const std::string folder = Copy("stopped");
  KillAtCheckpoint(folder);
  ASSERT_TRUE(FileExists(folder + "/output/checkpoint.nc"));
  // May be later than day 1, since the run goes on between the moment the file is seen and the
  // kill.
  const int day = ReadStateFile(folder + "/output/checkpoint.nc").day;
  EXPECT_GE(day, 1);
  // As a kill while the next checkpoint was written leaves it.
  const std::string checkpoint = ReadWholeFile(folder + "/output/checkpoint.nc");
  WriteTextFile(folder + "/output/checkpoint.nc.partial", checkpoint.substr(0, checkpoint.size() / 3));
  const ArgumentRun resumed = Simulate(folder, kCheckpointed);
  ASSERT_EQ(resumed.status, 0) << resumed.errors;
  // No note means that the run did go on from the checkpoint. Equal results alone would not show
  // it, as a run started afresh gives them too.
  EXPECT_EQ(resumed.errors, "");
  EXPECT_TRUE(ResultsAndBalance(folder) == expected_);
}

// The NetCDF form of the series is made from values kept as the hourly file keeps
// them, so a resumed run ends with the file of the uninterrupted run; a checkpoint of
// the text form does not serve it.
TEST_F(CheckpointRuns, TheSeriesAsNetcdfOfAResumedRunIsThatOfTheUninterruptedRun) {
  if (!SeriesNetcdfBuilt()) GTEST_SKIP() << "built without netCDF";
  const std::string whole = Copy("series_whole");
  std::vector<std::string> series = {"--series", whole + "/cells.txt", "--series-format", "nc"};
  WriteTextFile(whole + "/cells.txt", "5,5\n12,10\n1,1\n");
  std::vector<std::string> options = kCheckpointed;
  options.insert(options.end(), series.begin(), series.end());
  ASSERT_EQ(Simulate(whole, options).status, 0);
  const std::string expected = ReadWholeFile(whole + "/output/series.nc");
  // Asking for the series must not change the other results.
  EXPECT_TRUE(ResultsAndBalance(whole) == expected_);

  const std::string folder = Copy("series_resumed");
  KillAtCheckpoint(folder, series);
  ASSERT_TRUE(FileExists(folder + "/output/checkpoint.nc"));
  ASSERT_TRUE(FileExists(folder + "/output/series.nc.partial"));
  // The same cells without --series-format, so in the default form. This run must be refused and
  // must leave the checkpoint and the partial files alone, because the resumed run below still
  // needs them.
  std::vector<std::string> text = kCheckpointed;
  text.insert(text.end(), {"--series", whole + "/cells.txt"});
  const ArgumentRun refused = Simulate(folder, text);
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.errors.find("of another run: --series-format differ"), std::string::npos) << refused.errors;
  const ArgumentRun resumed = Simulate(folder, options);
  ASSERT_EQ(resumed.status, 0) << resumed.errors;
  EXPECT_EQ(resumed.errors, "");
  EXPECT_TRUE(ReadWholeFile(folder + "/output/series.nc") == expected);
  EXPECT_TRUE(ResultsAndBalance(folder) == expected_);
  for (const std::string& name : OutputNames(folder)) {
    EXPECT_EQ(name.find(".partial"), std::string::npos) << name;
    EXPECT_EQ(name.find(".resume"), std::string::npos) << name;
  }
}

TEST_F(CheckpointRuns, ResumeWithoutACheckpointStartsFromTheBeginningWithANote) {
  const std::string folder = Copy("fresh");
  const ArgumentRun fresh = Simulate(folder, kCheckpointed);
  ASSERT_EQ(fresh.status, 0);
  EXPECT_EQ(fresh.errors, "runoff_simulation: note: no checkpoint ./output/checkpoint.nc: the run starts from its beginning.\n");
  EXPECT_TRUE(ResultsAndBalance(folder) == expected_);
}

TEST_F(CheckpointRuns, ACheckpointOfAnotherRunIsRefusedWithTheReason) {
  const std::string folder = Copy("other");
  KillAtCheckpoint(folder);
  ASSERT_TRUE(FileExists(folder + "/output/checkpoint.nc"));
  std::string rain = ReadWholeFile(folder + "/input/rain.dat");
  // Changes one character to another digit and keeps the length, so the difference shows in the
  // content of the rain file and not in its size.
  rain[rain.size() - 2] = rain[rain.size() - 2] == '1' ? '2' : '1';
  WriteTextFile(folder + "/input/rain.dat", rain);
  const ArgumentRun refused = Simulate(folder, kCheckpointed);
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.errors.find("./output/checkpoint.nc is the checkpoint of another run: input/rain.dat differ"),
            std::string::npos)
      << refused.errors;
  std::vector<std::string> options = kCheckpointed;
  options[1] = "2";
  // Puts the original rain back, so that the interval between checkpoints is the only difference
  // left. The checkpoint must have survived the first refusal.
  WriteTextFile(folder + "/input/rain.dat", ReadWholeFile(source_ + "/input/rain.dat"));
  const ArgumentRun otherOptions = Simulate(folder, options);
  EXPECT_EQ(otherOptions.status, 1);
  EXPECT_NE(otherOptions.errors.find("of another run: --checkpoint-days differ"), std::string::npos)
      << otherOptions.errors;
}

}  // namespace

}  // namespace runoff
