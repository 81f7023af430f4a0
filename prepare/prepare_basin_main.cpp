// prepare_basin [options] DEM RUN_FOLDER: see --help.
#include <iostream>

#include "command_line.h"
#include "preparation.h"
#include "raster_io.h"
#include "stop.h"

// Errors go to standard error; the status is 1 after any of them.
int main(int argc, char** argv) {
  return RunUntilStop(std::cerr, [&] {
    BasinOptions options = ParseBasinArguments(argc, argv);
    StartRasterLibrary();
    PrepareBasin(options);
    return 0;
  });
}
