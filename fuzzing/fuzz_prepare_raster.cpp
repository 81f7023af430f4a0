// prepare_basin on an elevation model whose file is the fuzzer's bytes, read by
// GDAL from memory: every file GDAL opens must be refused with a message or
// prepared, never crash.
#include <filesystem>
#include <string>

#include <cpl_vsi.h>
#include <gdal_priv.h>

#include "command_line.h"
#include "fuzz_support.h"
#include "preparation.h"
#include "gdal_errors.h"
#include "raster_io.h"
#include "stop.h"

using namespace runoff;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool started = [] {
    StartRasterLibrary();
    CPLSetErrorHandler(CPLQuietErrorHandler);
    return true;
  }();
  (void)started;
  const std::string path = "/vsimem/fuzz_dem.tif";
  VSILFILE* file = VSIFileFromMemBuffer(path.c_str(), const_cast<GByte*>(data), size, FALSE);
  if (file == nullptr) return 0;
  VSIFCloseL(file);

  // Large grids are refused here only to keep each input quick.
  bool small = false;
  if (GDALDataset* dataset = static_cast<GDALDataset*>(GDALOpen(path.c_str(), GA_ReadOnly))) {
    small = std::int64_t{dataset->GetRasterXSize()} * dataset->GetRasterYSize() <= 4096 &&
            dataset->GetRasterCount() <= 4;
    GDALClose(dataset);
  }
  if (small) {
    BasinOptions options;
    options.demPath = path;
    options.runFolder = FuzzFolder() + "/prepared";
    options.minCells = 1;
    SilentConsole console;
    try {
      PrepareBasin(options);
    } catch (const RunStop&) {
    }
  }
  VSIUnlink(path.c_str());
  return 0;
}
