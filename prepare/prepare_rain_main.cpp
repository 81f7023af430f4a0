// prepare_rain [options] RAIN_STACK RUN_FOLDER: see --help.
#include <iostream>

#include "command_line.h"
#include "preparation.h"
#include "raster_io.h"
#include "stop.h"

// Errors go to standard error; the status is 1 after any of them.
int main(int argc, char** argv) {
  return runoff::RunUntilStop(std::cerr, [&] {
    runoff::RainOptions options = runoff::ParseRainArguments(argc, argv);
    runoff::StartRasterLibrary();
    runoff::PrepareRain(options);
    return 0;
  });
}
