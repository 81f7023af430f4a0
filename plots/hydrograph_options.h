// The command line of discharge_hydrograph: the cells in order, and per cell the
// observed file, the picture and the table.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "arguments.h"
#include "cell_lookup.h"
#include "option_mode.h"

namespace runoff {

struct HydrographOptions {
  std::string runFolder;
  std::vector<CellRequest> cells;  // in order; none: the largest simulated cell
  // The k-th of each belongs to the k-th cell; cells beyond them get none (no
  // observations, no CSV) or the default picture path.
  std::vector<std::string> observed;
  std::vector<std::string> pictures;
  std::vector<std::string> tables;
  std::string observedColumn;  // empty: the second field
  std::optional<std::string> start;
  bool json = false;
  Request request = Request::Run;
};

extern const ProgramText kHydrographProgram;

// A usage error (UsageError) on an unknown option, a value that cannot be read, more
// observed files, pictures or tables than cells, or a missing or extra run folder.
HydrographOptions ParseHydrographOptions(CommandLine line);

}  // namespace runoff
