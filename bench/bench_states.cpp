// State files on a generated basin: the time and size of writing and reading the
// state of every cell, and what saving a state at the end of every day costs the
// run against the plain run (a day is the loop's window: saving must cost less than
// a window's time, since the cells go on with the next day meanwhile).
//   bench_states [rows columns days timeStepSeconds spaceStep] [--threads N]
// (default 300 300 4 900 2, the 300 x 300 basin of the memory table).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "generated_basin.h"
#include "simulation.h"
#include "state_file.h"
#include "test_support.h"

using namespace runoff;

namespace {

double Seconds(const std::chrono::steady_clock::time_point& start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double TimedRun(const std::string& folder, const SimulationOptions& options) {
  const auto start = std::chrono::steady_clock::now();
  const ProgramResult result = RunInFolder(folder, [&] { return RunSimulation(options, StandardOutputLog()); });
  if (result.status != 0) {
    std::printf("the run in %s failed:\n%s\n", folder.c_str(), result.output.c_str());
    std::exit(1);
  }
  return Seconds(start);
}

}  // namespace

int main(int argc, char** argv) {
  int sizes[5] = {300, 300, 4, 900, 2};
  int threads = 0, given = 0;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc) {
      threads = std::atoi(argv[++i]);
    } else if (given < 5) {
      sizes[given++] = std::atoi(argv[i]);
    }
  }
  if (!StateFilesBuilt()) {
    std::printf("this build has no netCDF library for state files\n");
    return 1;
  }
  RunFolder run;
  ParameterValues& p = run.parameters;
  p.areaRows = sizes[0];
  p.areaColumns = sizes[1];
  p.durationDays = sizes[2];
  p.timeStepSeconds = sizes[3];
  p.spaceStep = sizes[4];
  p.channelAreaThreshold = 30;
  p.inputColumns = std::max(2, p.areaColumns / 6);
  p.inputRows = std::max(2, p.areaRows / 6);
  run.stormPeak = 25;
  run.basin = GenerateBasin(p.areaRows, p.areaColumns, BasinOptions{6, 2024, 1.5, p.areaRows * p.areaColumns / 100});
  const std::string plain = MakeScratchFolder("bench_states_plain");
  WriteRunFolder(plain, run);
  const std::string saving = MakeScratchFolder("bench_states_saving");
  CopyTree(plain, saving);

  SimulationOptions options;
  options.threads = threads;
  SimulationOptions everyDay = options;
  for (int day = 1; day <= p.durationDays; ++day) everyDay.state.saveDays.push_back(day);
  // Twice each, alternating, for a machine that others load as well.
  double plainSeconds = 1e30, savingSeconds = 1e30;
  for (int round = 0; round < 2; ++round) {
    plainSeconds = std::min(plainSeconds, TimedRun(plain, options));
    savingSeconds = std::min(savingSeconds, TimedRun(saving, everyDay));
  }

  const std::string state = saving + "/output/state_2020-07-01.nc";
  struct stat status;
  stat(state.c_str(), &status);
  auto start = std::chrono::steady_clock::now();
  const RunState read = ReadStateFile(state);
  const double readSeconds = Seconds(start);
  start = std::chrono::steady_clock::now();
  WriteStateFile(saving + "/output/again.nc", read);
  const double writeSeconds = Seconds(start);

  const double day = plainSeconds / p.durationDays;
  std::printf("basin %d x %d, %d days, time step %d s, %d space steps: %zu cells run\n", p.areaRows,
              p.areaColumns, p.durationDays, p.timeStepSeconds, p.spaceStep, read.cellIndex.size());
  std::printf("state file: %.2f MB, written in %.3f s, read in %.3f s\n", status.st_size / 1048576.0,
              writeSeconds, readSeconds);
  std::printf("plain run %.2f s (%.3f s a day); saving every day %.2f s: %+.3f s a saved state (%.0f%% of a day)\n",
              plainSeconds, day, savingSeconds, (savingSeconds - plainSeconds) / p.durationDays,
              100 * (savingSeconds - plainSeconds) / p.durationDays / day);
  RemoveTree(plain);
  RemoveTree(saving);
  return 0;
}
