// discharge_map [options] RUN_FOLDER: a map of a finished run's discharge with a
// colour bar; see --help.
#include <iostream>

#include "discharge_map.h"
#include "stop.h"
#include "tool_options.h"

int main(int argc, char** argv) {
  return RunUntilStop(std::cerr, [&] {
    const MapOptions options = ParseMapOptions(OptionWords(argc, argv));
    if (options.help) {
      std::cout << MapHelp();
      return 0;
    }
    if (options.version) {
      std::cout << "discharge_map " << PlotToolsVersion() << std::endl;
      return 0;
    }
    return RunMapTool(options, std::cout);
  });
}
