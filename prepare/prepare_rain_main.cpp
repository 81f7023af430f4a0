// prepare_rain [options] RAIN_STACK RUN_FOLDER: see --help.
#include "command_line.h"
#include "preparation.h"
#include "gdal_errors.h"
#include "raster_io.h"

// Runs prepare_rain from its command line: ShowRequest answers anything but a run, otherwise the
// raster library is started before PrepareRain is called, and the result is 0.
int main(int argc, char** argv) {
  const runoff::ProgramText& program = runoff::kRainProgram;
  return runoff::RunOptionMode(program, [&] {
    const runoff::RainOptions options = runoff::ParseRainArguments(runoff::MakeCommandLine(argc, argv));
    if (options.request != runoff::Request::Run) return runoff::ShowRequest(program, options.request);
    runoff::StartRasterLibrary();
    runoff::PrepareRain(options);
    return 0;
  });
}
