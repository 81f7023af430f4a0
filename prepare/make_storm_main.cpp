// make_storm [options] RUN_FOLDER RAIN_STACK: see --help.
#include <iostream>

#include "command_line.h"
#include "preparation.h"
#include "raster_io.h"
#include "stop.h"

// Errors go to standard error; the status is 1 after any of them.
int main(int argc, char** argv) {
  return runoff::RunUntilStop(std::cerr, [&] {
    runoff::StormOptions options = runoff::ParseStormArguments(argc, argv);
    runoff::StartRasterLibrary();
    runoff::MakeStorm(options);
    return 0;
  });
}
