// The calibration on the example basin (examples/luxembourg, the outlet's 2443
// cells, two days at one-minute steps): a synthetic gauge simulated with other
// values, then a calibration of budget simulations against it. Prints the time of
// one runoff_simulation run of the folder for comparison, the simulations per
// second and the share of the calibration's time spent outside the simulations
// (reading the inputs once, the search, the outputs and their pictures).
//   bench_calibration [budget [threads]]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "calibration.h"
#include "candidate_run.h"
#include "parameter_file.h"
#include "simulation.h"
#include "test_support.h"

using namespace runoff;

namespace {

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int budget = argc > 1 ? std::atoi(argv[1]) : 60;
  const int threads = argc > 2 ? std::atoi(argv[2]) : 0;
  const std::string folder = MakeScratchFolder("bench-calibration");
  CopyTree(RUNOFF_EXAMPLE_DIR, folder);

  auto start = std::chrono::steady_clock::now();
  if (RunInFolder(folder, [] { return RunSimulation({}, StandardOutputLog()); }).status != 0) return 1;
  std::printf("runoff_simulation of the whole folder: %.3f s\n", Seconds(start));

  {
    BasinModel basin = LoadBasinModel(LoadFinishedRun(folder, std::nullopt));
    LoadBasinRain(basin, folder);
    const GaugeCell target = ResolveCell(basin, CellRequest{});
    CandidateModel model;
    PrepareCandidateModel(model, folder, basin, {target}, threads);
    start = std::chrono::steady_clock::now();
    for (int k = 0; k < 5; ++k) SimulateCandidate(model, model.parameters);
    std::printf("one candidate with the folder's values, in memory: %.3f s\n", Seconds(start) / 5);
    RunParameters gauge = model.parameters;
    gauge.slopeManning = 0.3;
    gauge.channelManning = 0.03;
    gauge.hydraulicConductivity = 0.005;
    gauge.soilDepth = 0.8;
    gauge.conductivityExponent = 3.5;
    const CandidateRun run = SimulateCandidate(model, gauge);
    std::string text = "hour,discharge\n";
    for (std::size_t k = 0; k < run.series[0].size(); ++k) {
      text += std::to_string(k + 1) + "," + ShortestText(double(run.series[0][k])) + "\n";
    }
    WriteTextFile(folder + "/gauge.csv", text);
  }

  std::vector<std::string> words = {"--observed", folder + "/gauge.csv", "--budget",
                                    std::to_string(budget), folder};
  if (threads > 0) words.insert(words.begin(), {"--threads", std::to_string(threads)});
  const CalibrationOptions options = ParseCalibrationOptions(MakeCommandLine(words));
  const CalibrationResult result = Calibrate(options);
  const int simulations = int(result.evaluations.size());
  std::printf("calibration of %d simulations (threads %s): %.3f s, %.3f s in the simulations\n",
              simulations, threads > 0 ? std::to_string(threads).c_str() : "all", result.seconds,
              result.simulationSeconds);
  std::printf("  %.2f simulations per second, %.3f s each; %.2f %% of the time outside them\n",
              simulations / result.simulationSeconds, result.simulationSeconds / simulations,
              100 * (result.seconds - result.simulationSeconds) / result.seconds);
  std::printf("  best kge %.4f (start %.4f)\n", result.evaluations[result.bestIndex].objective,
              result.evaluations.front().objective);
  RemoveTree(folder);
  return 0;
}
