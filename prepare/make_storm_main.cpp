// make_storm [options] RUN_FOLDER RAIN_STACK: see --help.
#include "command_line.h"
#include "preparation.h"
#include "raster_io.h"

int main(int argc, char** argv) {
  StormOptions options = ParseStormArguments(argc, argv);
  StartRasterLibrary();
  MakeStorm(options);
  return 0;
}
