// Simulator benchmark on a generated basin: runs the plain level-pass loop (the
// order of the model as written, one core), the scheduled loop on one thread and on
// all threads, checks that all three give the same console output and result files
// byte for byte, and prints node updates per second, wall time, peak resident
// memory, the speed-ups and how close one thread comes to the bound set by the
// calls of std::pow.
//   bench_simulator [rows columns days timeStepSeconds spaceStep] [--skip-reference]
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include "generated_basin.h"
#include "simulation.h"
#include "test_support.h"
#include "time_loop.h"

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
    int status = RunSimulation(options);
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

}  // namespace

int main(int argc, char** argv) {
  int rows = 300, columns = 300, days = 3, timeStep = 60, spaceStep = 4;
  bool skipReference = false;
  int positional = 0;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--skip-reference") == 0) {
      skipReference = true;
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

  RunFolder run;
  run.parameters.areaRows = rows;
  run.parameters.areaColumns = columns;
  run.parameters.durationDays = days;
  run.parameters.timeStepSeconds = timeStep;
  run.parameters.spaceStep = spaceStep;
  run.parameters.channelAreaThreshold = 30;
  run.parameters.inputColumns = std::max(2, columns / 6);
  run.parameters.inputRows = std::max(2, rows / 6);
  run.parameters.inputCellSizeX = 0.05;
  run.parameters.inputCellSizeY = 0.05;
  run.stormPeak = 25;
  run.basin = GenerateBasin(rows, columns, BasinOptions{6, 2024, 1.5, rows * columns / 100});
  const std::string source = MakeScratchFolder("bench_source");
  WriteRunFolder(source, run);
  const double hourlyBytes = 4.0 * rows * columns * days * 24;
  std::printf("basin %d x %d, %d days, %d s step, %d space steps; hourly result %.1f MB\n",
              rows, columns, days, timeStep, spaceStep, hourlyBytes / 1e6);

  double updates = 0;
  auto report = [&](const char* label, const Measurement& m, double baseline) {
    std::printf("%-28s %8.2f s  %8.1f M node updates/s  peak %7.1f MB", label, m.seconds,
                updates / m.seconds / 1e6, m.peakKilobytes / 1024.0);
    if (baseline > 0) std::printf("  speed-up %.2f x", baseline / m.seconds);
    std::printf("%s\n", m.status == 0 ? "" : "  FAILED");
  };

  const int cores = int(sysconf(_SC_NPROCESSORS_ONLN));
  std::string referenceFolder;
  Measurement reference;
  if (!skipReference) {
    referenceFolder = MakeScratchFolder("bench_reference");
    CopyTree(source, referenceFolder);
    reference = RunChild(referenceFolder, SimulationOptions{1, true});
  }
  const std::string oneFolder = MakeScratchFolder("bench_one");
  CopyTree(source, oneFolder);
  const Measurement one = RunChild(oneFolder, SimulationOptions{1, false});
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
  const Measurement all = RunChild(allFolder, SimulationOptions{0, false});
  char label[64];
  std::snprintf(label, sizeof label, "scheduled, all %d threads", cores);
  report(label, all, one.seconds);
  std::printf("  speed-up per core: %.2f; memory limit 1.5 x hourly + 200 MB = %.1f MB\n",
              one.seconds / all.seconds / cores, (1.5 * hourlyBytes + 200e6) / 1048576.0);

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
