// Command line of discharge_export:
//   discharge_export [--start YYYY-MM-DD] [--deflate N] [--output DIR] RUN_FOLDER
// Options may stand before or after the run folder, as "--name value" or
// "--name=value"; "--" ends the options. Parsing prints nothing: help and version
// come back as requests for the program's entry to print.
#pragma once

#include <string>

#include "civil_date.h"

namespace runoff {

struct ExportOptions {
  std::string runFolder;
  std::string outputFolder;  // empty: RUN_FOLDER/output
  bool startGiven = false;
  CivilDate start;           // used when startGiven
  int deflateLevel = 1;      // 0 (none) to 9, for the NetCDF variables
  std::string commandLine;   // the words of the command, for the history attribute
};

enum class ExportRequest { Run, Help, Version };

struct ExportCommand {
  ExportRequest request = ExportRequest::Run;
  ExportOptions options;
};

// Stops with a message naming the argument it cannot use.
ExportCommand ParseExportArguments(int argc, const char* const* argv);

const char* ExportHelpText();
// The tools' release, shown by --version and written into the NetCDF "source".
std::string ExportVersion();
// "discharge_export VERSION".
std::string ExportVersionLine();

}  // namespace runoff
