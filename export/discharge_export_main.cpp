// discharge_export: writes a finished run's results as CF-NetCDF, peak GeoTIFFs and
// VRT sidecars (see discharge_export.h); see --help.
#include <iostream>

#include "discharge_export.h"
#include "export_command_line.h"

int main(int argc, char** argv) {
  const runoff::ProgramText& program = runoff::kExportProgram;
  return runoff::RunOptionMode(program, [&] {
    const runoff::ExportOptions options = runoff::ParseExportArguments(argc, argv);
    if (options.request != runoff::Request::Run) return runoff::ShowRequest(program, options.request);
    for (const std::string& path : runoff::ExportDischarge(options)) {
      std::cout << "Wrote " << path << '\n';
    }
    std::cout << std::flush;
    return 0;
  });
}
