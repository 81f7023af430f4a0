// prepare_basin [options] DEM RUN_FOLDER: see --help.
#include "command_line.h"
#include "preparation.h"
#include "raster_io.h"
#include "stop.h"

int main(int argc, char** argv) {
  SendStopsToStandardError();
  BasinOptions options = ParseBasinArguments(argc, argv);
  StartRasterLibrary();
  PrepareBasin(options);
  return 0;
}
