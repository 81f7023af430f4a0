// make_storm [options] RUN_FOLDER RAIN_STACK: see --help.
#include "command_line.h"
#include "preparation.h"
#include "raster_io.h"
#include "stop.h"

int main(int argc, char** argv) {
  SendStopsToStandardError();
  StormOptions options = ParseStormArguments(argc, argv);
  StartRasterLibrary();
  MakeStorm(options);
  return 0;
}
