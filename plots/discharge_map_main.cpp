// discharge_map [options] RUN_FOLDER: a map of a finished run's discharge with a
// colour bar; see --help.
#include <iostream>

#include "discharge_map.h"
#include "stop.h"
#include "tool_options.h"

int main(int argc, char** argv) {
  return runoff::RunUntilStop(std::cerr, [&] {
    const runoff::MapOptions options = runoff::ParseMapOptions(runoff::OptionWords(argc, argv));
    if (options.help) {
      std::cout << runoff::MapHelp();
      return 0;
    }
    if (options.version) {
      std::cout << "discharge_map " << runoff::PlotToolsVersion() << std::endl;
      return 0;
    }
    return runoff::RunMapTool(options, std::cout);
  });
}
