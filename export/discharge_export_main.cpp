// discharge_export: writes a finished run's results as CF-NetCDF, peak GeoTIFFs and
// VRT sidecars (see discharge_export.h); errors on standard error, status 1.
#include <iostream>

#include "discharge_export.h"
#include "export_command_line.h"
#include "stop.h"

int main(int argc, char** argv) {
  return runoff::RunUntilStop(std::cerr, [&] {
    const runoff::ExportCommand command = runoff::ParseExportArguments(argc, argv);
    if (command.request == runoff::ExportRequest::Help) {
      std::cout << runoff::ExportHelpText() << std::flush;
      return 0;
    }
    if (command.request == runoff::ExportRequest::Version) {
      std::cout << runoff::ExportVersionLine() << std::endl;
      return 0;
    }
    for (const std::string& path : runoff::ExportDischarge(command.options)) {
      std::cout << "Wrote " << path << '\n';
    }
    std::cout << std::flush;
    return 0;
  });
}
