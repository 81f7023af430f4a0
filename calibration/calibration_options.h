// The command line of runoff_calibrate: the run folder, the observed series and the
// target cell as discharge_hydrograph takes them, the values to calibrate and their
// boxes, the objective and the search.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "hydrograph_options.h"
#include "option_mode.h"
#include "objective.h"
#include "search.h"
#include "search_space.h"

namespace runoff {

struct CalibrationOptions {
  std::string runFolder;
  std::string observed;
  std::string observedColumn;  // empty: the second field
  CellRequest cell;            // default: the simulated cell with the largest accumulation
  std::vector<CalibratedValue> values;
  Objective objective = Objective::Kge;
  SearchSettings search;
  std::int64_t splitHour = 0;  // 0: calibrate on every hour; else on the hours before it
  int threads = 0;             // 0: every core the process may use
  std::optional<std::string> start;
  Request request = Request::Run;
};

// A usage error (UsageError) on an unknown option, a value that cannot be read, a
// second target cell, a missing --observed or a missing or extra run folder.
CalibrationOptions ParseCalibrationOptions(CommandLine line);
// The name, usage and help of runoff_calibrate.
const ProgramText& CalibrationProgram();

}  // namespace runoff
