// The command line of discharge_hydrograph: the cells and observed records in order
// (gauge_options.h), and per gauge the picture and the table.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "arguments.h"
#include "gauge_options.h"
#include "option_mode.h"

namespace runoff {

struct HydrographOptions {
  std::string runFolder;
  // The cells and the observed records in order (observed_gauges.h); none of either:
  // the largest simulated cell.
  GaugeRequests gauges;
  // The k-th of each belongs to the k-th gauge; gauges beyond them get no CSV or the
  // default picture path.
  std::vector<std::string> pictures;
  std::vector<std::string> tables;
  std::optional<std::string> start;
  bool json = false;
  Request request = Request::Run;
};

extern const ProgramText kHydrographProgram;

// A usage error (UsageError) on an unknown option, a value that cannot be read, more
// pictures or tables than gauges, or a missing or extra run folder.
HydrographOptions ParseHydrographOptions(CommandLine line);

}  // namespace runoff
