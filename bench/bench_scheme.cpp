// The two kinematic wave schemes side by side:
// - the tilted plane (tests/tilted_plane.h) against its analytic kinematic-wave
//   outflow over time steps 10, 60, 600 s and 4, 16, 64 space steps: the outflow at
//   the rain's end as a share of the equilibrium i L W, and the times to half and
//   to 95 % of it and of the recession to 10 %, each as measured / analytic;
// - the time of a run of each scheme on a generated basin (300 x 300 cells with 6
//   outlets and flats on 1 % of the cells, 4 days, 900 s, 2 space steps by default),
//   each run once to warm the caches and then timed.
//   bench_scheme [rows columns days timeStepSeconds spaceStep] [--threads N] [--plane-only]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cell_storage.h"
#include "generated_basin.h"
#include "simulation.h"
#include "test_support.h"
#include "tilted_plane.h"

using namespace runoff;

namespace {

double Seconds(const std::chrono::steady_clock::time_point& start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void PlaneTable(double theta) {
  const Plane plane;
  const double rainEnd = plane.rainHours * 3600.0;
  std::printf("tilted plane: L %.1f m, W %.0f m, S %.3f, n %.2f, %.0f mm/h for %d h, theta %.2f\n", plane.length,
              plane.width, plane.slope, plane.manning, double(plane.rain), plane.rainHours, theta);
  std::printf("analytic: half %.1f s, 95 %% %.1f s, recession to 10 %% %.1f s after the rain\n",
              AnalyticRise(plane, 0.5), AnalyticRise(plane, 0.95), AnalyticRecession(plane, 0.1) - rainEnd);
  std::printf("%-12s %6s %6s %14s %10s %10s %10s\n", "scheme", "dt_s", "steps", "end/equil-1", "half", "95%",
              "rec10%");
  for (int scheme : {kSpecifiedScheme, kConservativeScheme}) {
    for (int dt : {10, 60, 600}) {
      for (int n : {4, 16, 64}) {
        const PlaneMeasure m = MeasurePlane(plane, scheme, n, dt, theta);
        std::printf("%-12s %6d %6d %14.3e %10.4f %10.4f %10.4f\n", SchemeName(scheme), dt, n, m.equilibrium - 1,
                    m.half / AnalyticRise(plane, 0.5), m.ninetyFive / AnalyticRise(plane, 0.95),
                    (m.recession - rainEnd) / (AnalyticRecession(plane, 0.1) - rainEnd));
      }
    }
  }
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
  bool planeOnly = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc) {
      threads = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--plane-only") == 0) {
      planeOnly = true;
    } else if (given < 5) {
      sizes[given++] = std::atoi(argv[i]);
    }
  }
  PlaneTable(0.6);
  if (planeOnly) return 0;

  RunFolder run;
  run.parameters.areaRows = sizes[0];
  run.parameters.areaColumns = sizes[1];
  run.parameters.durationDays = sizes[2];
  run.parameters.timeStepSeconds = sizes[3];
  run.parameters.spaceStep = sizes[4];
  run.parameters.channelAreaThreshold = 50;
  run.basin = GenerateBasin(sizes[0], sizes[1], BasinOptions{6, 1, 2.0, sizes[0] * sizes[1] / 100});
  const std::string folder = MakeScratchFolder("bench_scheme");
  WriteRunFolder(folder, run);
  SimulationOptions options;
  options.runFolder = folder;
  options.threads = threads;
  double seconds[2];
  for (int scheme : {kSpecifiedScheme, kConservativeScheme}) {
    options.scheme = scheme;
    TimedRun(folder, options);  // warm the caches
    seconds[scheme] = TimedRun(folder, options);
  }
  std::printf("basin %d x %d, %d days, %d s, %d space steps, threads %d: specified %.3f s, conservative %.3f s "
              "(%.2fx)\n",
              sizes[0], sizes[1], sizes[2], sizes[3], sizes[4], threads, seconds[0], seconds[1],
              seconds[1] / seconds[0]);
  // The water balance of both schemes on that basin: the largest |residual| of a day
  // against its rain (days with at least 1e-3 of the run's rain) and against the
  // water held, and the residual of the whole run against its rain.
  options.state.waterBalance = true;
  for (int scheme : {kSpecifiedScheme, kConservativeScheme}) {
    options.scheme = scheme;
    TimedRun(folder, options);
    const std::string text = ReadWholeFile(folder + "/output/water_balance.csv");
    double worstDay = 0, worstHeld = 0, run = 0;
    std::vector<std::vector<double>> days;
    std::size_t at = text.find('\n') + 1;
    while (at < text.size()) {
      const std::size_t end = text.find('\n', at);
      std::vector<double> values;
      std::string field;
      for (std::size_t k = at; k <= end; ++k) {
        if (k == end || text[k] == ',') {
          values.push_back(field.empty() ? 0.0 : std::strtod(field.c_str(), nullptr));
          field.clear();
        } else {
          field += text[k];
        }
      }
      // day, rain, outflow, held, residual, share, run rain, run outflow, run residual, run share
      if (values.size() == 10) days.push_back(values);
      at = end + 1;
    }
    for (const std::vector<double>& d : days) {
      if (d[1] >= 1e-3 * days.back()[6]) worstDay = std::max(worstDay, std::fabs(d[4] / d[1]));
      worstHeld = std::max(worstHeld, std::fabs(d[4] / d[3]));
      run = d[8] / d[6];
    }
    std::printf("%s: largest |residual| of a day / its rain %.3e, / the water held %.3e; over the run / rain %.3e\n",
                SchemeName(scheme), worstDay, worstHeld, run);
  }
  RemoveTree(folder);
  return 0;
}
