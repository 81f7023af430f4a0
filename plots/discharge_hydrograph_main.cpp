// discharge_hydrograph [options] RUN_FOLDER: hydrographs of a finished run against
// observed discharge, with the water balance and the fit; see --help.
#include <iostream>

#include "hydrograph_tool.h"
#include "stop.h"
#include "tool_options.h"

int main(int argc, char** argv) {
  return runoff::RunUntilStop(std::cerr, [&] {
    const runoff::HydrographOptions options = runoff::ParseHydrographOptions(runoff::OptionWords(argc, argv));
    if (options.help) {
      std::cout << runoff::HydrographHelp();
      return 0;
    }
    if (options.version) {
      std::cout << "discharge_hydrograph " << runoff::PlotToolsVersion() << std::endl;
      return 0;
    }
    return runoff::RunHydrographTool(options, std::cout, std::cerr);
  });
}
