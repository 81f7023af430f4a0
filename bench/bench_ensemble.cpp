// A forecast of 51 members over 10 days on a generated 300 x 300 basin, from the
// state at the end of a one-day spin-up: runoff_ensemble against 51 runs of
// runoff_simulation --warm-start, one after the other, each on all cores (what a
// script around the simulator does). Prints the wall time of each, the speed-up,
// and the peak resident memory of the ensemble against that of one simulator run.
// The programs run as child processes, so that each peak is the program's own.
//   bench_ensemble [--ranks K] [members [days [rows columns [timeStepSeconds]]]]
// With --ranks K (a build with MPI) the simulator runs are left out: runoff_ensemble
// on one process over all cores against the same under mpirun on K ranks of
// cores / K threads each, their gauge tables and maps compared byte for byte; the
// peak memory of the job is that of its largest rank.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "finished_run.h"
#include "generated_basin.h"
#include "return_level_files.h"
#include "test_support.h"

using namespace runoff;

namespace {

struct Measurement {
  double seconds = 0;
  long peakKilobytes = 0;
  int status = -1;
};

// The command with standard output and error to log, in a child of its own.
Measurement RunChild(const std::vector<std::string>& command, const std::string& log) {
  std::fflush(stdout);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    if (!std::freopen(log.c_str(), "w", stdout) || !std::freopen(log.c_str(), "a", stderr)) _exit(127);
    std::vector<char*> arguments;
    for (const std::string& word : command) arguments.push_back(const_cast<char*>(word.c_str()));
    arguments.push_back(nullptr);
    execv(arguments[0], arguments.data());
    _exit(127);
  }
  Measurement m;
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  m.peakKilobytes = usage.ru_maxrss;
  m.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return m;
}

// The bytes of the files of a forecast folder other than forecast.nc (which holds
// the command line), by name.
std::string ForecastFiles(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().filename() != "forecast.nc") names.push_back(entry.path().string());
  }
  std::sort(names.begin(), names.end());
  std::string all;
  for (const std::string& name : names) all += name.substr(folder.size()) + "\n" + ReadWholeFile(name);
  return all;
}

// The machine's load (1, 5 and 15 minutes), which the figures depend on.
std::string Load() {
  std::string text = ReadWholeFile("/proc/loadavg");
  return text.substr(0, text.find(' ', text.find(' ', text.find(' ') + 1) + 1));
}

}  // namespace

int main(int argc, char** argv) {
  int ranks = 0;
  if (argc > 2 && std::string(argv[1]) == "--ranks") {
    ranks = std::atoi(argv[2]);
    argv[2] = argv[0];
    argc -= 2;
    argv += 2;
  }
#ifndef RUNOFF_MPIEXEC
  if (ranks > 0) {
    std::printf("--ranks: this build has no MPI\n");
    return 2;
  }
#endif
  const int members = argc > 1 ? std::atoi(argv[1]) : 51;
  const int days = argc > 2 ? std::atoi(argv[2]) : 10;
  const int rows = argc > 4 ? std::atoi(argv[3]) : 300;
  const int columns = argc > 4 ? std::atoi(argv[4]) : 300;
  const int step = argc > 5 ? std::atoi(argv[5]) : 300;
  const std::string root = MakeScratchFolder("bench-ensemble");
  std::printf("%d members over %d days on %d x %d cells, %d s steps, in %s\n", members, days, rows,
              columns, step, root.c_str());

  RunFolder run;
  run.parameters.areaRows = rows;
  run.parameters.areaColumns = columns;
  run.parameters.inputColumns = int(columns / 120.0 / 0.05) + 3;
  run.parameters.inputRows = int(rows / 120.0 / 0.05) + 3;
  run.parameters.inputSouthWestLongitude = run.parameters.areaSouthWestLongitude;
  run.parameters.inputSouthWestLatitude = run.parameters.areaSouthWestLatitude;
  run.parameters.timeStepSeconds = step;
  run.parameters.durationDays = 1;
  run.basin = GenerateBasin(rows, columns, BasinOptions{8, 3, 3.0, 0});
  const std::string spinUp = root + "/spinup";
  WriteRunFolder(spinUp, run);
  Measurement m = RunChild({RUNOFF_SIMULATION_PATH, "--quiet", "--save-state", "end", spinUp},
                           root + "/spinup.log");
  if (m.status != 0) return 1;
  const std::string state = spinUp + "/output/state_2020-07-01.nc";

  // Members: the storm of the generated folders, stronger or weaker, on July 2 on.
  RunFolder forecast = run;
  forecast.parameters.durationDays = days;
  const std::string memberFolder = root + "/members";
  MakeFolder(memberFolder);
  std::vector<std::string> memberTexts;
  for (int k = 0; k < members; ++k) {
    std::string text = StormRainText(forecast.parameters, 5.0 + 30.0 * k / members, unsigned(11 + k));
    // Day d of the storm is July d; the forecast starts on July 2.
    std::string dated;
    std::size_t at = 0;
    while (at < text.size()) {
      const std::size_t end = text.find('\n', at);
      std::string line = text.substr(at, end - at);
      int year = 0, month = 0, day = 0, hour = 0, a = 0, b = 0;
      if (std::sscanf(line.c_str(), "%d %d %d %d %d %d", &year, &month, &day, &hour, &a, &b) == 6 &&
          year == 2020 && line.find('.') == std::string::npos) {
        line = FormatDate(AddDays(CivilDate{2020, 7, 1}, day)).substr(0, 4) + " " +
               std::to_string(AddDays(CivilDate{2020, 7, 1}, day).month) + " " +
               std::to_string(AddDays(CivilDate{2020, 7, 1}, day).day) + " " + std::to_string(hour) +
               " 0 0";
      }
      dated += line + "\n";
      at = end + 1;
    }
    char name[32];
    std::snprintf(name, sizeof name, "/member_%02d.dat", k + 1);
    WriteTextFile(memberFolder + name, dated);
    memberTexts.push_back(memberFolder + name);
  }

  // Thresholds: no cell exceeds them (the bench measures the runs, not the shares).
  {
    ReturnLevelGrids grids;
    grids.periods = {2, 5, 20};
    const std::size_t cells = std::size_t(rows) * std::size_t(columns);
    grids.levels.assign(3, std::vector<float>(cells, 1e9f));
    grids.location = grids.scale = grids.levels[0];
    AnnualMaxima maxima;
    maxima.years = {{2001, 0, 8760}};
    FinishedRun levels;
    levels.parameters.areaRows = rows;
    levels.parameters.areaColumns = columns;
    levels.parameters.areaSouthWestLongitude = float(run.parameters.areaSouthWestLongitude);
    levels.parameters.areaSouthWestLatitude = float(run.parameters.areaSouthWestLatitude);
    WriteReturnLevelNetcdf(root + "/return_levels.nc", levels, grids, maxima, "bench");
  }

  const std::string single = root + "/single";
  RunFolder one = forecast;
  WriteRunFolder(single, one);
#ifdef RUNOFF_MPIEXEC
  if (ranks > 0) {
    // The gauge: the cell of the largest accumulation (the raster's row 0 is the north).
    const std::vector<std::int32_t>& accumulation = run.basin.flowAccumulation;
    const std::size_t outlet =
        std::size_t(std::max_element(accumulation.begin(), accumulation.end()) - accumulation.begin());
    const std::string gauge = std::to_string(outlet % std::size_t(columns) + 1) + "," +
                              std::to_string(rows - int(outlet / std::size_t(columns)));
    const std::vector<std::string> arguments = {"--warm-start", state, "--thresholds",
                                                root + "/return_levels.nc", "--cell", gauge};
    std::vector<std::string> plain = {RUNOFF_ENSEMBLE_PATH};
    plain.insert(plain.end(), arguments.begin(), arguments.end());
    plain.insert(plain.end(), {"--output", root + "/plain", memberFolder, single});
    std::printf("load %s\n", Load().c_str());
    const Measurement alone = RunChild(plain, root + "/plain.log");
    if (alone.status != 0) {
      std::printf("runoff_ensemble failed: see %s/plain.log\n", root.c_str());
      return 1;
    }
    std::printf("runoff_ensemble, one process: %.1f s, peak %.1f MB\n%s", alone.seconds,
                alone.peakKilobytes / 1024.0, ReadWholeFile(root + "/plain.log").c_str());
    const int cores = int(std::thread::hardware_concurrency());
    std::vector<std::string> job = {RUNOFF_MPIEXEC, "--oversubscribe", "--bind-to", "none", "--mca",
                                    "btl_vader_single_copy_mechanism", "none", "-np", std::to_string(ranks)};
    if (geteuid() == 0) job.insert(job.begin() + 1, "--allow-run-as-root");
    job.insert(job.end(), {RUNOFF_ENSEMBLE_PATH, "--threads", std::to_string(std::max(1, cores / ranks))});
    job.insert(job.end(), arguments.begin(), arguments.end());
    job.insert(job.end(), {"--output", root + "/ranks", memberFolder, single});
    std::printf("load %s\n", Load().c_str());
    const Measurement shared = RunChild(job, root + "/ranks.log");
    if (shared.status != 0) {
      std::printf("runoff_ensemble under mpirun failed: see %s/ranks.log\n", root.c_str());
      return 1;
    }
    std::printf("runoff_ensemble, %d ranks of %d threads: %.1f s, peak %.1f MB (its largest rank)\n%s",
                ranks, std::max(1, cores / ranks), shared.seconds, shared.peakKilobytes / 1024.0,
                ReadWholeFile(root + "/ranks.log").c_str());
    std::printf("load %s\n", Load().c_str());
    const bool same = ForecastFiles(root + "/plain") == ForecastFiles(root + "/ranks");
    std::printf("gauge tables, plumes and maps %s\n", same ? "the same bytes" : "DIFFER");
    if (!same) return 1;
    RemoveTree(root);
    return 0;
  }
#endif

  // 51 runs of the simulator, one after the other.
  Measurement simulator;
  for (int k = 0; k < members; ++k) {
    WriteTextFile(single + "/input/rain.dat", ReadWholeFile(memberTexts[std::size_t(k)]));
    const Measurement each = RunChild({RUNOFF_SIMULATION_PATH, "--quiet", "--warm-start", state, single},
                                      root + "/single.log");
    if (each.status != 0) return 1;
    simulator.seconds += each.seconds;
    simulator.peakKilobytes = std::max(simulator.peakKilobytes, each.peakKilobytes);
  }
  std::printf("%d runs of runoff_simulation --warm-start: %.1f s (%.2f s each), peak %.1f MB each\n",
              members, simulator.seconds, simulator.seconds / members, simulator.peakKilobytes / 1024.0);

  const Measurement ensemble =
      RunChild({RUNOFF_ENSEMBLE_PATH, "--warm-start", state, "--thresholds", root + "/return_levels.nc",
                "--output", root + "/forecast", memberFolder, single},
               root + "/ensemble.log");
  if (ensemble.status != 0) {
    std::printf("runoff_ensemble failed: see %s/ensemble.log\n", root.c_str());
    return 1;
  }
  std::printf("runoff_ensemble of %d members: %.1f s, peak %.1f MB\n", members, ensemble.seconds,
              ensemble.peakKilobytes / 1024.0);
  std::printf("speed-up %.2f x; memory %.2f simulator runs\n", simulator.seconds / ensemble.seconds,
              double(ensemble.peakKilobytes) / double(simulator.peakKilobytes));
  std::printf("%s", ReadWholeFile(root + "/ensemble.log").c_str());
  RemoveTree(root);
  return 0;
}
