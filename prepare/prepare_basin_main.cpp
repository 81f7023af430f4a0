// prepare_basin [options] DEM RUN_FOLDER: see --help.
#include <iostream>

#include "command_line.h"
#include "preparation.h"
#include "raster_io.h"
#include "stop.h"

// Errors go to standard error; the status is 1 after any of them.
int main(int argc, char** argv) {
  return runoff::RunUntilStop(std::cerr, [&] {
    runoff::BasinOptions options = runoff::ParseBasinArguments(argc, argv);
    runoff::StartRasterLibrary();
    runoff::PrepareBasin(options);
    return 0;
  });
}
