// discharge_map [options] RUN_FOLDER: a map of a finished run's discharge with a
// colour bar; see --help.
#include <iostream>

#include "discharge_map.h"

int main(int argc, char** argv) {
  const runoff::ProgramText& program = runoff::kMapProgram;
  return runoff::RunOptionMode(program, [&] {
    const runoff::MapOptions options = runoff::ParseMapOptions(runoff::MakeCommandLine(argc, argv));
    if (options.request != runoff::Request::Run) return runoff::ShowRequest(program, options.request);
    return runoff::RunMapTool(options, std::cout);
  });
}
