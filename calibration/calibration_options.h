// The command line of runoff_calibrate: the run folder, the observed records and the
// target cells as discharge_hydrograph takes them, the weights of the gauges, the values to calibrate and their
// boxes, the objective and the search.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "gauge_options.h"
#include "option_mode.h"
#include "objective.h"
#include "search.h"
#include "search_space.h"

namespace runoff {

struct CalibrationOptions {
  std::string runFolder;
  // The target cells and their observed records: the k-th record belongs to the k-th
  // cell; records beyond the cells are placed by their station; without any cell,
  // one record that names no station goes to the cell with the largest accumulation.
  GaugeRequests gauges;
  GaugeWeights weights = GaugeWeights::Area;
  std::vector<CalibratedValue> values;
  Objective objective = Objective::Kge;
  SearchSettings search;
  std::int64_t splitHour = 0;  // 0: calibrate on every hour; else on the hours before it
  int threads = 0;             // 0: every core the process may use
  std::optional<std::string> start;
  bool resume = false;         // go on from the evaluations.csv of an interrupted run
  Request request = Request::Run;
};

// A usage error (UsageError) on an unknown option, a value that cannot be read, more
// target cells than observed files, a missing --observed or a missing or extra run
// folder.
CalibrationOptions ParseCalibrationOptions(CommandLine line);
// The name, usage and help of runoff_calibrate.
const ProgramText& CalibrationProgram();

}  // namespace runoff
