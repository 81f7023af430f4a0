// make_storm [options] RUN_FOLDER RAIN_STACK: see --help.
#include <iostream>

#include "command_line.h"
#include "preparation.h"
#include "raster_io.h"
#include "stop.h"

// Errors go to standard error; the status is 1 after any of them.
int main(int argc, char** argv) {
  return RunUntilStop(std::cerr, [&] {
    StormOptions options = ParseStormArguments(argc, argv);
    StartRasterLibrary();
    MakeStorm(options);
    return 0;
  });
}
