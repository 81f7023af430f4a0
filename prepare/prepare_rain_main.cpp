// prepare_rain [options] RAIN_STACK RUN_FOLDER: see --help.
#include "command_line.h"
#include "preparation.h"
#include "raster_io.h"
#include "stop.h"

int main(int argc, char** argv) {
  SendStopsToStandardError();
  RainOptions options = ParseRainArguments(argc, argv);
  StartRasterLibrary();
  PrepareRain(options);
  return 0;
}
