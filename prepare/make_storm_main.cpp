// make_storm [options] RUN_FOLDER RAIN_STACK: see --help.
#include "command_line.h"
#include "preparation.h"
#include "gdal_errors.h"
#include "raster_io.h"

// Runs make_storm from its command line: a request other than a run is answered by ShowRequest
// before the raster library starts, otherwise MakeStorm does the work and 0 is returned.
int main(int argc, char** argv) {
  const runoff::ProgramText& program = runoff::kStormProgram;
  return runoff::RunOptionMode(program, [&] {
    const runoff::StormOptions options = runoff::ParseStormArguments(runoff::MakeCommandLine(argc, argv));
    if (options.request != runoff::Request::Run) return runoff::ShowRequest(program, options.request);
    runoff::StartRasterLibrary();
    runoff::MakeStorm(options);
    return 0;
  });
}
