// The basin of a forecast, set up once for all its members: the run folder's
// parameters (the period cut to the forecast's horizon), river list and study
// area, the processing levels and the cells that run (run_plan.h) with the state
// every member starts from. Members then differ only in their rain.
//
// A cell's upstream area, for leaving small streams off the maps, is the sum of the
// model's own areas (926.6 m by each cell's width) of the simulated cells above it,
// in km2, as the hydrograph and the calibration sum them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine.h"
#include "river_list_file.h"

namespace runoff {

struct EnsembleModel {
  std::string runFolder;
  // The model as the engine loads it (engine.h), durationDays the horizon; the
  // plan's node state is where every member starts, and members bring the rain.
  Basin basin;
  // The basin's parts under the names the forecast reads them by.
  RunParameters& parameters = basin.parameters;
  RiverList& rivers = basin.rivers;
  ProcessingLevels& levels = basin.levels;
  RainGrid& rainPoints = basin.rainPoints;
  RunPlan& plan = basin.plan;
  std::vector<RiverRecord> riverRecords;  // the list's lines, for the gauge cells
  std::vector<double> startLateralInflow;  // by position; empty: a cold start
  std::vector<float> upstreamArea;          // km2 by position
  std::vector<std::int32_t> accumulation;   // flow accumulation (cells) by position

  EnsembleModel() = default;
  EnsembleModel(const EnsembleModel&) = delete;
  EnsembleModel& operator=(const EnsembleModel&) = delete;
};

// param-event.dat of the run folder, as the simulator reads it (without its echo).
RunParameters ReadEnsembleParameters(const std::string& runFolder);

// Sets up the model over horizonDays; stops with the simulator's messages on a
// missing or unreadable input.
void LoadEnsembleModel(EnsembleModel& model, const std::string& runFolder,
                       const RunParameters& parameters, int horizonDays);

// Position (run_plan.h) of the cell at column and row (from 1 at the west and the
// south), or -1 when it is no cell that runs.
std::int32_t CellPosition(const EnsembleModel& model, int column, int row);

}  // namespace runoff
