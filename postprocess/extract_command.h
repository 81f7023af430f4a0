// The extractor's program entry. Without arguments it is the dialogue, run inside
// a run's output/ folder. With arguments it asks nothing (option_mode.h):
//
//   discharge_extract [--cell COLUMN,ROW | --lonlat LON,LAT]... [--csv FILE] [RUN_FOLDER]
//
// RUN_FOLDER is the run folder (holding param-event.dat and output/; default: the
// current folder); the program works inside its output/ as the dialogue does. All
// cells are taken in one walk over dischargeHourly.bin: each to its usual
// COLUMN-ROW_discharge.dat in output/, or all to the one table FILE (a path from the
// folder where the program was started). --lonlat names the cell that holds a point.
// The console is the dialogue's without its questions.
#pragma once

#include <string>
#include <vector>

#include "option_mode.h"

namespace runoff {

struct CellRequest {
  bool byPoint = false;  // --lonlat: first is the longitude, second the latitude
  double first = 0, second = 0;
  std::string text;      // as given, for messages
};

struct ExtractCommand {
  Request request = Request::Run;
  std::vector<CellRequest> cells;
  std::string tablePath;  // --csv; empty: one series file per cell
  std::string runFolder = ".";
};

// Throws UsageError for every argument it cannot use.
ExtractCommand ParseExtractCommand(int argc, const char* const* argv);

// The whole program: the dialogue without arguments, the option mode with them.
int RunExtractProgram(int argc, const char* const* argv);

}  // namespace runoff
