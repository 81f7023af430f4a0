// prepare_basin [options] DEM RUN_FOLDER: see --help.
#include "command_line.h"
#include "preparation.h"
#include "gdal_errors.h"
#include "raster_io.h"

// Runs prepare_basin from its command line: requests that need no run are answered by ShowRequest
// first, otherwise the raster library is started and PrepareBasin called, with 0 as the result.
int main(int argc, char** argv) {
  const runoff::ProgramText& program = runoff::kBasinProgram;
  return runoff::RunOptionMode(program, [&] {
    const runoff::BasinOptions options = runoff::ParseBasinArguments(runoff::MakeCommandLine(argc, argv));
    if (options.request != runoff::Request::Run) return runoff::ShowRequest(program, options.request);
    runoff::StartRasterLibrary();
    runoff::PrepareBasin(options);
    return 0;
  });
}
