// runoff_ensemble under mpirun: five members shared over 1, 2, 3 and 6 ranks (more
// members than ranks, counts that do not divide, a rank without a member) give the
// files of the one-process program byte for byte, and its console; a stop on one
// rank (a member missing there) or on every rank ends every rank, its message
// printed once, status 1, nothing written; a usage error on one rank is one on all.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "finished_run.h"
#include "generated_basin.h"
#include "grid_file_readers.h"
#include "mpi_jobs.h"
#include "return_level_files.h"
#include "test_support.h"

namespace runoff {

namespace {

// Runs one forecast command as a plain process and then through the MPI launcher, and compares
// what each leaves on the console and in the output folder. MakeMemberBasin writes the inputs,
// Arguments turns them into options, Job puts the launcher in front and RunForecastJob gathers the
// outcome. The runs of a test share one output path, so it has to be removed between them, or
// files of an earlier run would be counted.
const std::string kProgram = RUNOFF_ENSEMBLE;

// The paths lie under root, so removing root removes the whole case; the tests do so only when
// nothing failed, which leaves the inputs to look at.
struct MemberBasin {
  std::string root, members, thresholds;
  std::string gauge;  // COLUMN,ROW of the largest peak
  RunFolder run;
};

// A generated basin, five members of a storm scaled 0.5 to 1.5, and levels about
// the middle member's peaks, so that the shares are neither all 0 nor all 1.
MemberBasin MakeMemberBasin() {
  MemberBasin b;
  b.root = MakeScratchFolder("forecast_mpi");
  b.run.parameters.durationDays = 2;
  b.run.parameters.timeStepSeconds = 300;
  b.run.basin = GenerateBasin(16, 20, BasinOptions{});
  WriteRunFolder(b.root, b.run);
  // This run supplies the peaks from which the gauge and the levels are taken. Its output folder
  // goes again once the hourly file is read, so the forecast starts from inputs alone.
  EXPECT_EQ(RunProgram(RUNOFF_SIMULATION_PATH, b.root).status, 0);
  const std::vector<float> hourly = ReadFloat32File(b.root + "/output/dischargeHourly.bin");
  std::filesystem::remove_all(b.root + "/output");
  const std::size_t cells = std::size_t(b.run.parameters.areaRows) * std::size_t(b.run.parameters.areaColumns);
  std::vector<float> peak(cells, -9999.0f);
  // The hourly file is a flat sequence of grids, hour after hour: cell i of hour k is at k * cells
  // + i. A cell that holds -9999 throughout stays negative and gets no level below.
  for (std::size_t k = 0; k < hourly.size() / cells; ++k) {
    for (std::size_t i = 0; i < cells; ++i) peak[i] = std::max(peak[i], hourly[k * cells + i]);
  }
  const std::size_t outlet = std::size_t(std::max_element(peak.begin(), peak.end()) - peak.begin());
  const std::size_t columns = std::size_t(b.run.parameters.areaColumns);
  // From a 0-based index to 1-based COLUMN,ROW: with 20 columns, index 45 gives 45 % 20 + 1 = 6
  // and 45 / 20 + 1 = 3, so "6,3".
  b.gauge = std::to_string(outlet % columns + 1) + "," + std::to_string(outlet / columns + 1);
  b.members = b.root + "/members";
  MakeFolder(b.members);
  // The storm's second argument runs through 10, 15, 20, 25 and 30 and its last from 3 to 7, so
  // the members differ and a mix-up between ranks can show in the gauge's table.
  for (int m = 0; m < 5; ++m) {
    WriteTextFile(b.members + "/member_" + std::to_string(m + 1) + ".dat",
                  StormRainText(b.run.parameters, 20.0 * (0.5 + 0.25 * m), unsigned(3 + m)));
  }
  ReturnLevelGrids grids;
  grids.periods = {2, 5};
  grids.levels.assign(2, std::vector<float>(cells, -9999.0f));
  for (std::size_t i = 0; i < cells; ++i) {
    if (peak[i] < 0) continue;
    // A peak of 10 gets levels of 9 and 13.
    grids.levels[0][i] = peak[i] * 0.9f;
    grids.levels[1][i] = peak[i] * 1.3f;
  }
  grids.location = grids.scale = grids.levels[0];
  AnnualMaxima maxima;
  maxima.years = {{2001, 0, 8760}};
  FinishedRun levels;
  // The thresholds have to carry the run's own grid, its size and its south-west corner; the
  // program refuses those of another.
  levels.parameters.areaRows = b.run.parameters.areaRows;
  levels.parameters.areaColumns = b.run.parameters.areaColumns;
  levels.parameters.areaSouthWestLongitude = float(b.run.parameters.areaSouthWestLongitude);
  levels.parameters.areaSouthWestLatitude = float(b.run.parameters.areaSouthWestLatitude);
  b.thresholds = b.root + "/return_levels.nc";
  WriteReturnLevelNetcdf(b.thresholds, levels, grids, maxima, "test");
  return b;
}

std::vector<std::string> Arguments(const MemberBasin& b, const std::string& members,
                                   const std::string& output) {
  // The count of 5 is stated, so a folder with four files is refused and not simply run with four.
  // The members' folder is a parameter so that one rank can be given a different one.
  return {"--thresholds", b.thresholds, "--members", "5", "--cell", b.gauge, "--min-area", "0",
          "--output", output, members, b.root};
}

struct Outcome {
  ProgramResult console;  // standard output alone
  std::vector<std::pair<std::string, std::string>> files;  // name and bytes, by name
};

Outcome RunForecastJob(const std::vector<std::string>& command, const std::string& output) {
  ChildProgram child = StartChild(command, "/");
  // The child reads an end of file at once and cannot wait for input. The output folder is read
  // only after CollectOutput has returned; if it does not exist, the list of files stays empty.
  close(child.input);
  Outcome outcome;
  outcome.console = CollectOutput(child.pid, child.output);
  if (std::filesystem::is_directory(output)) {
    for (const auto& entry : std::filesystem::directory_iterator(output)) {
      outcome.files.emplace_back(entry.path().filename().string(), ReadWholeFile(entry.path().string()));
    }
  }
  // A directory is listed in no fixed order; sorting lets two outcomes be compared position by
  // position.
  std::sort(outcome.files.begin(), outcome.files.end());
  return outcome;
}

std::vector<std::string> Job(int ranks, int threads, const std::vector<std::string>& arguments) {
  std::vector<std::string> command = MpiRun(ranks);
  command.insert(command.end(), {kProgram, "--threads", std::to_string(threads)});
  command.insert(command.end(), arguments.begin(), arguments.end());
  return command;
}

std::string Without(std::string text, const std::string& part) {
  const std::size_t at = text.find(part);
  if (at != std::string::npos) text.erase(at, part.size());
  return text;
}

TEST(ForecastOverRanks, IsTheOneProcessForecastByteForByte) {
  const MemberBasin b = MakeMemberBasin();
  const std::string output = b.root + "/forecast";
  std::vector<std::string> plain = {kProgram, "--threads", "2"};
  for (const std::string& word : Arguments(b, b.members, output)) plain.push_back(word);
  const Outcome reference = RunForecastJob(plain, output);
  ASSERT_EQ(reference.console.status, 0) << reference.console.output;
  // forecast.nc, the map twice, the gauge's table and plume, and the record of them
  ASSERT_EQ(reference.files.size(), 6u);
  // The same command line (forecast.nc holds it), whatever the ranks.
  for (const int count : {1, 2, 3, 6}) {
    // Without this, a job that wrote nothing would pass on the files of the run before it.
    std::filesystem::remove_all(output);
    const Outcome outcome = RunForecastJob(Job(count, 2, Arguments(b, b.members, output)), output);
    const std::string label = std::to_string(count) + " ranks";
    ASSERT_EQ(outcome.console.status, 0) << label << "\n" << outcome.console.output;
    // The report of how the members ran tells the ranks too.
    const std::string ranks = count > 1 ? " on " + std::to_string(count) + " ranks" : "";
    EXPECT_NE(outcome.console.output.find("from 2020-07-01" + ranks + ", "), std::string::npos)
        << label << "\n" << outcome.console.output;
    EXPECT_EQ(Without(outcome.console.output, ranks), reference.console.output) << label;
    ASSERT_EQ(outcome.files.size(), reference.files.size()) << label;
    for (std::size_t i = 0; i < reference.files.size(); ++i) {
      EXPECT_EQ(outcome.files[i].first, reference.files[i].first) << label;
      // Compared inside EXPECT_TRUE so that a mismatch prints the file's name and not its bytes.
      EXPECT_TRUE(outcome.files[i].second == reference.files[i].second) << label << ": " << outcome.files[i].first;
    }
  }
  if (!HasFailure()) RemoveTree(b.root);
}

TEST(ForecastOverRanks, AStopOnOneRankOrAllStopsEveryRankOnce) {
  const MemberBasin b = MakeMemberBasin();
  const std::string output = b.root + "/forecast";
  // The last rank's folder lacks a member.
  const std::string fewer = b.root + "/fewer";
  MakeFolder(fewer);
  for (int m = 0; m < 4; ++m) {
    const std::string name = "/member_" + std::to_string(m + 1) + ".dat";
    WriteTextFile(fewer + name, ReadWholeFile(b.members + name));
  }
  std::vector<std::string> oneRank = Job(2, 1, Arguments(b, b.members, output));
  // The colon starts a second group of processes with its own command line: ranks 0 and 1 get the
  // full folder, rank 2 the folder of four.
  oneRank.insert(oneRank.end(), {":", "-np", "1", kProgram, "--threads", "1"});
  for (const std::string& word : Arguments(b, fewer, output)) oneRank.push_back(word);
  std::vector<std::string> usage = Job(2, 1, Arguments(b, b.members, output));
  usage.insert(usage.end(), {":", "-np", "1", kProgram, "--bogus"});
  std::vector<std::string> every = Arguments(b, b.members, output);
  // The threshold file holds the periods 2 and 5, so 20 fails on each of the three ranks alike.
  every.insert(every.begin(), {"--map-period", "20"});
  struct Case {
    std::string label;
    std::vector<std::string> command;
    std::string message;
    int status = 1;
  };
  const Case cases[] = {
      {"a member missing on rank 2", oneRank,
       "runoff_ensemble: " + fewer + " holds 4 members, fewer than the 5 of --members.\n"},
      {"no level of the map's period anywhere", Job(3, 1, every),
       "runoff_ensemble: --map-period 20: " + b.thresholds + " holds no rl_20 (it holds rl_2, rl_5).\n"},
      {"a usage error on rank 2", usage, "runoff_ensemble: unknown option --bogus\n", 2},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(output);
    const ProgramResult result = RunCommand(c.command, "/");
    EXPECT_EQ(result.status, c.status) << c.label << "\n" << result.output;
    const std::size_t first = result.output.find(c.message);
    EXPECT_NE(first, std::string::npos) << c.label << "\n" << result.output;
    // A second hit past the first means that another rank printed the message too. If the first
    // search failed, first + 1 wraps to 0 and this one finds nothing either, so a missing message
    // is not also reported as a repeated one.
    EXPECT_EQ(result.output.find(c.message, first + 1), std::string::npos) << c.label << "\n" << result.output;
    EXPECT_EQ(result.output.find("Ran "), std::string::npos) << c.label;
    EXPECT_TRUE(!std::filesystem::exists(output) || std::filesystem::is_empty(output)) << c.label;
  }
  if (!HasFailure()) RemoveTree(b.root);
}

}  // namespace

}  // namespace runoff
