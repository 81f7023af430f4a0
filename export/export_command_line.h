// Command line of discharge_export:
//   discharge_export [--start YYYY-MM-DD] [--deflate N] [--output DIR] RUN_FOLDER
// read by the one option parser (cli/arguments.h). Parsing prints nothing: help and
// version come back as requests for the program's entry to print.
#pragma once

#include <string>

#include "arguments.h"
#include "civil_date.h"
#include "option_mode.h"

namespace runoff {

struct ExportOptions {
  std::string runFolder;
  std::string outputFolder;  // empty: RUN_FOLDER/output
  bool startGiven = false;
  CivilDate start;           // used when startGiven
  int deflateLevel = 1;      // 0 (none) to 9, for the NetCDF variables
  std::string commandLine;   // the words of the command, for the history attribute
  Request request = Request::Run;
};

extern const ProgramText kExportProgram;

// A usage error (UsageError) naming the argument it cannot use.
ExportOptions ParseExportArguments(int argc, const char* const* argv);

}  // namespace runoff
