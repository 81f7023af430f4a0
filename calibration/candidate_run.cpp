/*
 * Preparing joins the upstream basins of the targets into one mask, loads the run folder under
 * that mask and holds the rain of the whole period in memory. Simulating then reuses the model for
 * one candidate after another and sets up model.basin anew each time, so preparation comes first
 * and two candidates cannot use one model at the same time.
 */
#include "candidate_run.h"

#include <algorithm>

namespace runoff {

void PrepareCandidateModel(CandidateModel& model, const std::string& runFolder, const BasinModel& basin,
                           const std::vector<GaugeCell>& targets, int threads) {
  const RunParameters& p = basin.parameters;
  std::vector<bool> inBasins(basin.grid.cells.size(), false);
  model.targetSlots.clear();
  for (const GaugeCell& target : targets) {
    const std::vector<bool> drains = DrainsThrough(basin, target);
    for (std::size_t i = 0; i < drains.size(); ++i) {
      if (drains[i]) inBasins[i] = true;
    }
    // Slots count row by row from 1-based positions: column 3, row 2 in an area of 10 columns is
    // slot 1 x 10 + 2 = 12.
    model.targetSlots.push_back(std::size_t(target.row - 1) * std::size_t(p.areaColumns) +
                                std::size_t(target.column - 1));
  }
  LoadOptions load;
  load.tellDuration = false;
  load.keepStudyArea = true;
  load.selectCells = [&](StudyArea& area) {
    for (std::size_t i = 0; i < inBasins.size(); ++i) {
      if (!inBasins[i]) area.accumulation[i] = 0;
    }
  };
  LoadBasin(model.basin, runFolder, load, EngineLog{});
  model.parameters = model.basin.parameters;
  HoldAllRainWindows(model.rain, basin.rainGrid, p.durationDays, WindowDays(LoopOptions{}) * 24);
  model.threads = threads;
}

CandidateRun SimulateCandidate(CandidateModel& model, const RunParameters& parameters) {
  CandidateRun run;
  // Checked before the basin is touched, so a refused candidate returns at once with ran false and
  // no series.
  run.stop = FirstRangeViolation(parameters, AllRangeRules());
  if (!run.stop.empty()) return run;
  try {
    SetUpBasinCells(model.basin, parameters);
    const RunPlan& plan = model.basin.plan;
    std::vector<std::int32_t> positions;
    for (std::size_t slot : model.targetSlots) {
      positions.push_back(plan.resultSlots[slot]);
      if (positions.back() < 0) Stop("a target cell is no simulated cell.");
    }
    const std::size_t windowHours = std::size_t(model.rain.windowHours);
    run.series.assign(positions.size(),
                      std::vector<float>(std::size_t(parameters.durationDays) * 24, 0.0f));
    const RunSinks sinks = {WindowCallback([&](int window, int dayCount, const float* means, std::size_t stride) {
      for (std::size_t t = 0; t < positions.size(); ++t) {
        // The means of neighbouring cells lie stride floats apart, and a window fills the series
        // from hour window x windowHours: with 240 hours, window 2 starts at hour 480.
        const float* own = means + std::size_t(positions[t]) * stride;
        std::copy(own, own + std::size_t(dayCount) * 24,
                  run.series[t].begin() + std::ptrdiff_t(std::size_t(window) * windowHours));
      }
      return true;
    })};
    RunOptions options;
    options.threads = model.threads;
    RunBasin(model.basin, RainHeld(model.rain), sinks, options, EngineLog{});
    run.ran = true;
  } catch (const RunStop& stop) {
    run.stop = stop.text;
    while (!run.stop.empty() && run.stop.back() == '\n') run.stop.pop_back();
    // A stop may come after some windows were copied; clearing keeps a partly filled series from
    // passing for a result.
    run.series.clear();
  }
  return run;
}

}  // namespace runoff
