// One candidate of a calibration simulated in this process, in memory, through
// the engine's face: the run folder is loaded once with only the cells of the
// targets' upstream basins (engine.h), and each candidate sets its values in the
// run parameters, sets up those cells anew and runs them on all cores once for all
// targets, keeping only the target cells' hourly means (no files, no console).
// Each target's series is exactly the one runoff_simulation writes for a folder
// holding those values: a cell's discharge depends only on the simulated cells
// that drain through it, so the cells outside the union of the targets' basins are
// left out of the run.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "engine.h"
#include "upstream_basin.h"

namespace runoff {

struct CandidateModel {
  RunParameters parameters;  // as read; each candidate changes a copy
  Basin basin;               // the targets' upstream basins; the levels of the whole study area
  RainWindows rain;          // every window of the period
  std::vector<std::size_t> targetSlots;  // the targets in the result files' order of the cells
  int threads = 0;             // 0: every core the process may use

  CandidateModel() = default;
  CandidateModel(const CandidateModel&) = delete;
  CandidateModel& operator=(const CandidateModel&) = delete;
};

// Takes what the candidates need from the run folder and from its basin model,
// whose rain is read (LoadBasinRain); the targets must be simulated cells.
void PrepareCandidateModel(CandidateModel& model, const std::string& runFolder, const BasinModel& basin,
                           const std::vector<GaugeCell>& targets, int threads = 0);

struct CandidateRun {
  bool ran = false;
  std::string stop;           // why it did not run: a range rule or a stop of the model
  std::vector<std::vector<float>> series;  // per target, its hourly means, m3/s
};

// Simulates the model's run with parameters (the candidate's values set in them).
// A value that breaks a range rule of param-event.dat is not run; a stop of the run
// is returned, not thrown.
CandidateRun SimulateCandidate(CandidateModel& model, const RunParameters& parameters);

}  // namespace runoff
