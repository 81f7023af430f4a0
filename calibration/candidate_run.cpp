#include "candidate_run.h"

#include <algorithm>
#include <iostream>

#include "result_files.h"
#include "run_plan.h"
#include "stop.h"
#include "time_loop.h"

namespace runoff {

namespace {

// The study area as the scheduled run reads it (study_area.h), from the cell grid of
// the basin model, with only the cells of the upstream basin left to run.
StudyArea BasinStudyArea(const BasinModel& basin, const std::vector<bool>& inBasin) {
  const CellGrid& grid = basin.grid;
  StudyArea area = CreateStudyArea(grid.rows, grid.columns);
  for (std::size_t i = 0; i < grid.cells.size(); ++i) {
    const GridCell& cell = grid.cells[i];
    area.elevation[i] = cell.elevation;
    const int code = cell.flowDirection;
    area.direction[i] = std::int8_t(code >= 1 && code <= 8 ? code : 0);
    area.riverNumber[i] = cell.riverNumber;
    area.accumulation[i] = inBasin[i] ? cell.flowAccumulation : 0;
  }
  return area;
}

}  // namespace

void PrepareCandidateModel(CandidateModel& model, const BasinModel& basin,
                           const std::vector<GaugeCell>& targets, int threads) {
  const RunParameters& p = basin.parameters;
  model.parameters = p;
  model.rivers = basin.rivers;
  std::vector<bool> inBasins(basin.grid.cells.size(), false);
  model.targetSlots.clear();
  for (const GaugeCell& target : targets) {
    const std::vector<bool> drains = DrainsThrough(basin, target);
    for (std::size_t i = 0; i < drains.size(); ++i) {
      if (drains[i]) inBasins[i] = true;
    }
    model.targetSlots.push_back(std::size_t(target.row - 1) * std::size_t(p.areaColumns) +
                                std::size_t(target.column - 1));
  }
  model.area = BasinStudyArea(basin, inBasins);
  model.levels = BuildProcessingLevels(basin.grid);
  model.rainPoints = CreateRainGrid(p, false);
  LoopOptions loop;
  model.windowDays = WindowDays(loop);
  HoldAllRainWindows(model.rain, basin.rainGrid, p.durationDays, model.windowDays * 24);
  model.threads = threads;
}

CandidateRun SimulateCandidate(CandidateModel& model, const RunParameters& parameters) {
  CandidateRun run;
  run.stop = FirstRangeViolation(parameters, AllRangeRules());
  if (!run.stop.empty()) return run;
  try {
    RunPlan plan = MakeRunPlan(model.area, model.rivers, model.levels, model.rainPoints, parameters);
    std::vector<std::int32_t> positions;
    for (std::size_t slot : model.targetSlots) {
      positions.push_back(plan.resultSlots[slot]);
      if (positions.back() < 0) Stop("a target cell is no simulated cell.");
    }
    const std::size_t windowHours = std::size_t(model.windowDays) * 24;
    run.series.assign(positions.size(),
                      std::vector<float>(std::size_t(parameters.durationDays) * 24, 0.0f));
    LoopOptions loop;
    loop.threads = model.threads;
    loop.windowDays = model.windowDays;
    loop.takeWindow = [&](int window, int dayCount, const float* means, std::size_t stride) {
      for (std::size_t t = 0; t < positions.size(); ++t) {
        const float* own = means + std::size_t(positions[t]) * stride;
        std::copy(own, own + std::size_t(dayCount) * 24,
                  run.series[t].begin() + std::ptrdiff_t(std::size_t(window) * windowHours));
      }
      return true;
    };
    RunTimeLoop(plan, model.levels, parameters, model.rain, loop);
    run.ran = true;
  } catch (const RunStop& stop) {
    run.stop = stop.text;
    while (!run.stop.empty() && run.stop.back() == '\n') run.stop.pop_back();
    run.series.clear();
  }
  return run;
}

}  // namespace runoff
