// discharge_hydrograph: the hourly discharge of chosen cells of a finished run set
// against observed series, with the water balance of the basin above each cell, the
// goodness of fit, and per cell a picture and optionally a CSV table.
#pragma once

#include <iosfwd>

#include "hydrograph.h"
#include "hydrograph_options.h"

namespace runoff {

// Reads the run folder and the observed files and forms every number; draws and
// writes nothing. Stops on a missing or short result file, a cell without results
// and an unreadable observed file.
HydrographRun AnalyseHydrographs(const HydrographOptions& options);

// The whole program after its options: analysis, pictures, tables, then the report
// or the JSON on out. With the JSON, which holds only the measures, the observed rows
// skipped as outside the run are noted on notes. Gives the exit status.
int RunHydrographTool(const HydrographOptions& options, std::ostream& out, std::ostream& notes);

}  // namespace runoff
