// discharge_hydrograph [options] RUN_FOLDER: hydrographs of a finished run against
// observed discharge, with the water balance and the fit; see --help.
#include <iostream>

#include "hydrograph_tool.h"

int main(int argc, char** argv) {
  const runoff::ProgramText& program = runoff::kHydrographProgram;
  return runoff::RunOptionMode(program, [&] {
    const runoff::HydrographOptions options =
        runoff::ParseHydrographOptions(runoff::MakeCommandLine(argc, argv));
    if (options.request != runoff::Request::Run) return runoff::ShowRequest(program, options.request);
    return runoff::RunHydrographTool(options, std::cout, std::cerr);
  });
}
