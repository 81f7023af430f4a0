// The BMI component against the simulator: the example basin (or a generated one)
// run by runoff_simulation's in-process run and stepped hour by hour through
// librunoff_bmi.so (loaded with dlopen, reading the hourly means every hour), on
// the same threads, best of a few repeats, beside the engine's loop alone in
// windows of days and of hours; and GetValue of a 10^6-cell grid against
// a plain memory copy of it.
//   bench_bmi [--threads N] [--repeats K] [--basin ROWS COLUMNS DAYS]
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bmi.hxx"
#include "engine.h"
#include "generated_basin.h"
#include "simulation.h"
#include "test_support.h"

using namespace runoff;

namespace {

using Clock = std::chrono::steady_clock;
double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

struct Library {
  void* handle = dlopen(RUNOFF_BMI_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  bmi::Bmi* (*create)() = reinterpret_cast<bmi::Bmi* (*)()>(dlsym(handle, "bmi_model_create"));
  void (*destroy)(bmi::Bmi*) = reinterpret_cast<void (*)(bmi::Bmi*)>(dlsym(handle, "bmi_model_destroy"));
};

double SimulatorSeconds(const std::string& folder, int threads) {
  SimulationOptions options;
  options.runFolder = folder;
  options.threads = threads;
  const auto start = Clock::now();
  RunSimulation(options, EngineLog{});
  return Since(start);
}

// The engine's loop alone in the programs' build, with a window callback: windows
// of days as runoff_simulation runs, or of one hour without run-ahead as the
// component runs them.
double LoopSeconds(const std::string& folder, int threads, bool hourWindows) {
  Basin basin;
  LoadBasin(basin, folder, {}, EngineLog{});
  RunOptions options;
  options.threads = threads;
  if (hourWindows) {
    options.windowHours = 1;
    options.windowsAhead = 0;
  }
  const auto start = Clock::now();
  RunBasin(basin, RainFromFile(), {WindowCallback([](int, int, const float*, std::size_t) { return true; })},
           options, EngineLog{});
  return Since(start);
}

// Initialize to Finalize, the hourly means read after every hour.
double BmiSeconds(Library& library, const std::string& config) {
  bmi::Bmi* model = library.create();
  const auto start = Clock::now();
  model->Initialize(config);
  std::vector<float> means(std::size_t(model->GetGridSize(0)));
  const int hours = int(model->GetEndTime() / 3600);
  for (int hour = 1; hour <= hours; ++hour) {
    model->UpdateUntil(hour * 3600.0);
    model->GetValue("channel_water__time_average_of_volume_flow_rate", means.data());
  }
  model->Finalize();
  const double seconds = Since(start);
  library.destroy(model);
  return seconds;
}

RunFolder GeneratedFolder(int rows, int columns, int days) {
  RunFolder run;
  run.parameters.areaRows = rows;
  run.parameters.areaColumns = columns;
  run.parameters.durationDays = days;
  run.parameters.channelAreaThreshold = 30;
  run.parameters.inputColumns = std::max(2, columns / 6);
  run.parameters.inputRows = std::max(2, rows / 6);
  run.stormPeak = 25;
  run.basin = GenerateBasin(rows, columns, BasinOptions{6, 2024, 1.5, rows * columns / 100});
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  int threads = 4, repeats = 5, rows = 0, columns = 0, days = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--threads" && i + 1 < argc) threads = std::atoi(argv[++i]);
    else if (a == "--repeats" && i + 1 < argc) repeats = std::atoi(argv[++i]);
    else if (a == "--basin" && i + 3 < argc) {
      rows = std::atoi(argv[++i]);
      columns = std::atoi(argv[++i]);
      days = std::atoi(argv[++i]);
    } else {
      std::fprintf(stderr, "usage: bench_bmi [--threads N] [--repeats K] [--basin ROWS COLUMNS DAYS]\n");
      return 2;
    }
  }
  Library library;
  if (!library.handle) {
    std::fprintf(stderr, "bench_bmi: %s\n", dlerror());
    return 1;
  }
  const std::string folder = MakeScratchFolder("bench_bmi");
  if (rows > 0) {
    WriteRunFolder(folder, GeneratedFolder(rows, columns, days));
  } else {
    CopyTree(RUNOFF_EXAMPLE_DIR, folder);
  }
  const std::string config = folder + "/bmi.yml";
  WriteTextFile(config, "run_folder: " + folder + "\nthreads: " + std::to_string(threads) + "\n");
  double simulator = 1e30, stepped = 1e30, dayLoop = 1e30, hourLoop = 1e30;
  for (int k = 0; k < repeats; ++k) {  // alternately, so that all see the same machine
    simulator = std::min(simulator, SimulatorSeconds(folder, threads));
    stepped = std::min(stepped, BmiSeconds(library, config));
    dayLoop = std::min(dayLoop, LoopSeconds(folder, threads, false));
    hourLoop = std::min(hourLoop, LoopSeconds(folder, threads, true));
  }
  std::printf("%s, %d threads, best of %d\n", rows > 0 ? "generated basin" : "example basin", threads, repeats);
  std::printf("  runoff_simulation in process  %8.3f s\n", simulator);
  std::printf("  BMI hour by hour              %8.3f s  (%+.1f %%)\n", stepped, (stepped / simulator - 1) * 100);
  std::printf("  the loop alone, day windows   %8.3f s\n", dayLoop);
  std::printf("  the loop alone, hour windows  %8.3f s  (%+.1f %%)\n", hourLoop, (hourLoop / dayLoop - 1) * 100);

  // GetValue of 10^6 cells against memcpy of the same bytes.
  RemoveTree(folder);
  WriteRunFolder(folder, GeneratedFolder(1000, 1000, 1));
  bmi::Bmi* model = library.create();
  model->Initialize(folder);
  const std::size_t cells = std::size_t(model->GetGridSize(0));
  std::vector<float> dest(cells), source(cells, 1.0f);
  const int copies = 200;
  double getValue = 1e30, copy = 1e30;
  for (int k = 0; k < repeats; ++k) {
    auto start = Clock::now();
    for (int c = 0; c < copies; ++c) model->GetValue("channel_water__volume_flow_rate", dest.data());
    getValue = std::min(getValue, Since(start) / copies);
    start = Clock::now();
    for (int c = 0; c < copies; ++c) {
      std::memcpy(dest.data(), source.data(), cells * sizeof(float));
      asm volatile("" : : "r"(dest.data()) : "memory");
    }
    copy = std::min(copy, Since(start) / copies);
  }
  model->Finalize();
  library.destroy(model);
  RemoveTree(folder);
  std::printf("GetValue of %zu cells %8.1f us, memcpy %8.1f us (%.2f x)\n", cells, getValue * 1e6, copy * 1e6,
              getValue / copy);
  return 0;
}
