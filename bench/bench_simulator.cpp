// Simulator benchmark on a generated basin: runs the plain level-pass loop (the
// order of the model as written, one core), the scheduled loop on one thread and on
// all threads, checks that all three give the same console output and result files
// byte for byte, and prints node updates per second, wall time, peak resident
// memory, the speed-ups and how close one thread comes to the bound set by the
// calls of std::pow.
//   bench_simulator [rows columns days timeStepSeconds spaceStep] [--skip-reference]
//                   [--threads N] [--window DAYS AHEAD]
// With --memory it runs the memory table instead, side by side in one run: peak
// memory against the period, the time step and the size of the study area.
//   bench_simulator --memory [--threads N] [--quick]
// With --windows it runs the scheduled loop on the given basin with several windows
// and run-ahead bounds side by side (how the defaults were chosen).
//   bench_simulator [rows columns days timeStepSeconds spaceStep] --windows [--threads N]
// With --write FOLDER it only writes the run folder (for /usr/bin/time -v runs of
// the program itself).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include "generated_basin.h"
#include "simulation.h"
#include "test_support.h"
#include "time_loop.h"

using namespace runoff;

namespace {

struct Measurement {
  double seconds = 0;
  long peakKilobytes = 0;
  int status = -1;
  CellRunCounters work;  // scheduled loop only
};

// Runs the simulator in a child process (so that its peak memory is its own) with
// the console going to console.txt in the run folder.
Measurement RunChild(const std::string& folder, SimulationOptions options) {
  int counts[2];
  if (pipe(counts) != 0) return {};
  std::fflush(stdout);  // the child must not print this process's buffered lines again
  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    close(counts[0]);
    if (chdir(folder.c_str()) != 0) _exit(127);
    int console = open("console.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(console, STDOUT_FILENO);
    CellRunCounters work;
    options.counters = &work;
    int status = RunSimulation(options, StandardOutputLog());
    std::fflush(stdout);
    if (write(counts[1], &work, sizeof work) != sizeof work) _exit(1);
    _exit(status);
  }
  close(counts[1]);
  Measurement m;
  if (read(counts[0], &m.work, sizeof m.work) != sizeof m.work) m.work = {};
  close(counts[0]);
  int status = 0;
  struct rusage usage;
  wait4(pid, &status, 0, &usage);
  m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  m.peakKilobytes = usage.ru_maxrss;
  m.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return m;
}

bool SameOutputs(const std::string& a, const std::string& b) {
  for (const char* file : {"console.txt", "output/dischargeDaily.bin",
                           "output/dischargeHourlyMaxInDay.bin", "output/dischargeHourly.bin"}) {
    if (ReadWholeFile(a + "/" + file) != ReadWholeFile(b + "/" + file)) {
      std::printf("  DIFFERENT: %s (%s, %s)\n", file, a.c_str(), b.c_str());
      return false;
    }
  }
  return true;
}

// Cost of one std::pow call with arguments like those of the solver: one after the
// other (each waiting for the last, as in a Newton iteration) and in four
// independent chains (as the solver overlaps the calls of a step's nodes).
struct PowCost {
  double latencyNs, throughputNs;
};

PowCost MeasurePowCost() {
  const int calls = 8000000;
  double chains[4] = {0, 0, 0, 0};
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < calls; ++i) chains[0] = std::pow(0.5 + i * 1e-9 + chains[0] * 1e-300, 0.40000024);
  const double latency =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() * 1e9 / calls;
  start = std::chrono::steady_clock::now();
  for (int i = 0; i < calls; i += 4) {
    for (int k = 0; k < 4; ++k) {
      chains[k] = std::pow(0.5 + (i + k) * 1e-9 + chains[k] * 1e-300, 0.40000024);
    }
  }
  const double throughput =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() * 1e9 / calls;
  volatile double sink = chains[0] + chains[1] + chains[2] + chains[3];
  (void)sink;
  return {latency, throughput};
}

// A generated basin with its outer ring of no river, placed in the north-west of
// a study area of areaRows x areaColumns (rows and columns when those are 0) whose
// other cells belong to no river.
RunFolder BenchFolder(int rows, int columns, int days, int timeStep, int spaceStep,
                      int areaRows = 0, int areaColumns = 0) {
  RunFolder run;
  areaRows = std::max(areaRows, rows);
  areaColumns = std::max(areaColumns, columns);
  run.parameters.areaRows = areaRows;
  run.parameters.areaColumns = areaColumns;
  run.parameters.durationDays = days;
  run.parameters.timeStepSeconds = timeStep;
  run.parameters.spaceStep = spaceStep;
  run.parameters.channelAreaThreshold = 30;
  run.parameters.inputColumns = std::max(2, columns / 6);
  run.parameters.inputRows = std::max(2, rows / 6);
  run.parameters.inputCellSizeX = 0.05;
  run.parameters.inputCellSizeY = 0.05;
  // The rain grid over the basin, which lies in the north-west of the area.
  run.parameters.inputSouthWestLatitude += (areaRows - rows) * 30.0 / 3600;
  run.stormPeak = 25;
  BasinRasters basin = GenerateBasin(rows, columns, BasinOptions{6, 2024, 1.5, rows * columns / 100});
  if (areaRows == rows && areaColumns == columns) {
    run.basin = std::move(basin);
    return run;
  }
  BasinRasters& area = run.basin;
  area.rows = areaRows;
  area.columns = areaColumns;
  const std::size_t size = std::size_t(areaRows) * areaColumns;
  area.elevation.assign(size, 500.0f);
  area.flowDirection.assign(size, 0);
  area.flowAccumulation.assign(size, 0);
  area.riverNumber.assign(size, -1);
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      const std::size_t from = basin.Index(r, c), to = area.Index(r, c);
      area.elevation[to] = basin.elevation[from];
      area.flowDirection[to] = basin.flowDirection[from];
      area.flowAccumulation[to] = basin.flowAccumulation[from];
      area.riverNumber[to] = basin.riverNumber[from];
    }
  }
  area.riverNumbers = basin.riverNumbers;
  return run;
}

// The memory table: each case in a fresh child, its peak against the bound of
// 200 MB + 100 bytes per study-area cell + the node state of the selected cells.
int MemoryTable(int threads, bool quick) {
  struct Case {
    const char* label;
    int rows, columns, days, timeStep, spaceStep, areaRows, areaColumns;
  };
  std::vector<Case> cases = {
      {"100 x 100, 2 days, 60 s", 100, 100, 2, 60, 4, 0, 0},
      {"100 x 100, 16 days, 60 s", 100, 100, 16, 60, 4, 0, 0},
      {"100 x 100, 2 days, 10 s", 100, 100, 2, 10, 4, 0, 0},
      {"300 x 300, 3 days, 900 s", 300, 300, 3, 900, 2, 0, 0},
      {"300 x 300, 365 days, 900 s", 300, 300, 365, 900, 2, 0, 0},
      {"1000 x 1000 in 2500 x 4000, 1 day, 60 s", 1000, 1000, 1, 60, 4, 2500, 4000},
  };
  if (quick) cases.resize(3);
  std::printf("%-42s %9s %10s %10s %10s %s\n", "case (basin, period, step)", "wall s",
              "peak MB", "bound MB", "cells run", "");
  bool ok = true;
  for (const Case& c : cases) {
    const std::string folder = MakeScratchFolder("bench_memory");
    long long selected = 0;
    {
      RunFolder run = BenchFolder(c.rows, c.columns, c.days, c.timeStep, c.spaceStep, c.areaRows,
                                  c.areaColumns);
      for (std::size_t i = 0; i < run.basin.riverNumber.size(); ++i) {
        if (run.basin.riverNumber[i] >= 0 && run.basin.flowAccumulation[i] > 0) ++selected;
      }
      WriteRunFolder(folder, run);
    }  // released before the child starts, so that it does not count there
    const Measurement m = RunChild(folder, SimulationOptions{threads, false});
    const double areaCells = double(std::max(c.rows, c.areaRows)) * std::max(c.columns, c.areaColumns);
    const double bound = 200e6 + 100 * areaCells + double(selected) * (c.spaceStep + 1) * 8;
    const double peak = m.peakKilobytes * 1024.0;
    std::printf("%-42s %9.1f %10.1f %10.1f %10lld %s\n", c.label, m.seconds, peak / 1048576.0,
                bound / 1048576.0, selected, m.status != 0 ? "FAILED" : peak > bound ? "OVER" : "");
    ok = ok && m.status == 0 && peak <= bound;
    RemoveTree(folder);
  }
  return ok ? 0 : 1;
}

// The scheduled loop with several windows and run-ahead bounds, one after the other
// twice (the machine may be loaded by others), each checked against the first.
int CompareWindows(const std::string& source, int threads) {
  const int settings[][2] = {{1, 0}, {1, 1}, {1, 2}, {2, 1}, {4, 1}};
  std::string first;
  bool same = true;
  for (int round = 0; round < 2; ++round) {
    for (const auto& setting : settings) {
      const std::string folder = MakeScratchFolder("bench_window");
      CopyTree(source, folder);
      SimulationOptions options{threads, false};
      options.windowDays = setting[0];
      options.windowsAhead = setting[1];
      const Measurement m = RunChild(folder, options);
      std::printf("window %d days, %d ahead: %7.2f s  peak %7.1f MB%s\n", setting[0], setting[1],
                  m.seconds, m.peakKilobytes / 1024.0, m.status == 0 ? "" : "  FAILED");
      if (first.empty()) {
        first = folder;
        continue;
      }
      same = SameOutputs(first, folder) && same;
      RemoveTree(folder);
    }
  }
  std::printf("outputs identical: %s\n", same ? "yes" : "NO");
  RemoveTree(first);
  return same ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  int rows = 300, columns = 300, days = 3, timeStep = 60, spaceStep = 4;
  bool skipReference = false, memory = false, quick = false, windows = false;
  std::string writeOnly;
  int threads = 0, windowDays = 0, windowsAhead = -1;
  int positional = 0;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--skip-reference") == 0) {
      skipReference = true;
      continue;
    }
    if (std::strcmp(argv[i], "--memory") == 0) {
      memory = true;
      continue;
    }
    if (std::strcmp(argv[i], "--write") == 0 && i + 1 < argc) {
      writeOnly = argv[++i];
      continue;
    }
    if (std::strcmp(argv[i], "--windows") == 0) {
      windows = true;
      continue;
    }
    if (std::strcmp(argv[i], "--quick") == 0) {
      quick = true;
      continue;
    }
    if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc) {
      threads = std::atoi(argv[++i]);
      continue;
    }
    if (std::strcmp(argv[i], "--window") == 0 && i + 2 < argc) {
      windowDays = std::atoi(argv[++i]);
      windowsAhead = std::atoi(argv[++i]);
      continue;
    }
    int value = std::atoi(argv[i]);
    switch (positional++) {
      case 0: rows = value; break;
      case 1: columns = value; break;
      case 2: days = value; break;
      case 3: timeStep = value; break;
      case 4: spaceStep = value; break;
      default: break;
    }
  }

  if (memory) return MemoryTable(threads, quick);
  if (!writeOnly.empty()) {
    WriteRunFolder(writeOnly, BenchFolder(rows, columns, days, timeStep, spaceStep));
    return 0;
  }
  const std::string source = MakeScratchFolder("bench_source");
  WriteRunFolder(source, BenchFolder(rows, columns, days, timeStep, spaceStep));
  if (windows) {
    const int status = CompareWindows(source, threads);
    RemoveTree(source);
    return status;
  }
  const double hourlyBytes = 4.0 * rows * columns * days * 24;
  std::printf("window %d days, %d ahead\n", windowDays > 0 ? windowDays : WindowDays({}),
              windowsAhead >= 0 ? windowsAhead : WindowsAhead({}));
  std::printf("basin %d x %d, %d days, %d s step, %d space steps; hourly result %.1f MB\n",
              rows, columns, days, timeStep, spaceStep, hourlyBytes / 1e6);

  double updates = 0;
  auto report = [&](const char* label, const Measurement& m, double baseline) {
    std::printf("%-28s %8.2f s  %8.1f M node updates/s  peak %7.1f MB", label, m.seconds,
                updates / m.seconds / 1e6, m.peakKilobytes / 1024.0);
    if (baseline > 0) std::printf("  speed-up %.2f x", baseline / m.seconds);
    std::printf("%s\n", m.status == 0 ? "" : "  FAILED");
  };

  const int cores = threads > 0 ? threads : int(sysconf(_SC_NPROCESSORS_ONLN));
  SimulationOptions scheduledOne{1, false};
  scheduledOne.windowDays = windowDays;
  scheduledOne.windowsAhead = windowsAhead;
  SimulationOptions scheduledAll = scheduledOne;
  scheduledAll.threads = threads;
  std::string referenceFolder;
  Measurement reference;
  if (!skipReference) {
    referenceFolder = MakeScratchFolder("bench_reference");
    CopyTree(source, referenceFolder);
    reference = RunChild(referenceFolder, SimulationOptions{1, true});
  }
  const std::string oneFolder = MakeScratchFolder("bench_one");
  CopyTree(source, oneFolder);
  const Measurement one = RunChild(oneFolder, scheduledOne);
  updates = double(one.work.nodeUpdates);
  const double powPerUpdate = updates > 0 ? one.work.powCalls / updates : 0;
  const PowCost pow = MeasurePowCost();
  std::printf("node updates %.4g, std::pow calls per node update %.3f, %.1f ns per call "
              "(%.1f ns when calls overlap)\n",
              updates, powPerUpdate, pow.latencyNs, pow.throughputNs);
  if (!skipReference) report("level passes (as written)", reference, 0);
  report("scheduled, 1 thread", one, reference.seconds);
  const double calls = updates * powPerUpdate;
  std::printf("  pow bound of 1 thread: %.2f s with calls one after the other, %.2f s with "
              "overlapping calls (%.0f%% of its time)\n",
              calls * pow.latencyNs * 1e-9, calls * pow.throughputNs * 1e-9,
              100 * calls * pow.throughputNs * 1e-9 / one.seconds);

  const std::string allFolder = MakeScratchFolder("bench_all");
  CopyTree(source, allFolder);
  const Measurement all = RunChild(allFolder, scheduledAll);
  char label[64];
  std::snprintf(label, sizeof label, "scheduled, all %d threads", cores);
  report(label, all, one.seconds);
  std::printf("  speed-up per core: %.2f\n", one.seconds / all.seconds / cores);

  bool same = SameOutputs(oneFolder, allFolder);
  if (!skipReference) same = SameOutputs(referenceFolder, oneFolder) && same;
  std::printf("outputs identical: %s\n", same ? "yes" : "NO");
  RemoveTree(source);
  if (same) {  // kept for a look when they differ
    RemoveTree(oneFolder);
    RemoveTree(allFolder);
    if (!referenceFolder.empty()) RemoveTree(referenceFolder);
  }
  return same ? 0 : 1;
}
