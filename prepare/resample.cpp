/*
 * Runs GDAL's warp utility in memory on a borrowed dataset, with the target grid given as
 * command-line style arguments, and hands the new dataset to the caller.
 */
#include "resample.h"

#include <cpl_error.h>
#include <cstdio>
#include <gdal_utils.h>
#include <vector>

#include "stop.h"
#include "terrain_grid.h"

namespace runoff {

GDALDataset* WarpToThirtyArcSeconds(GDALDataset* source, const std::string& path) {
  char cell[32];
  // Seventeen significant digits give back exactly the same double when parsed.
  std::snprintf(cell, sizeof cell, "%.17g", kThirtyArcSeconds);
  // NaN marks target cells without data, which needs a floating-point type; -tap takes its
  // multiples from -tr.
  std::vector<const char*> arguments = {"-of", "MEM", "-t_srs", "EPSG:4326", "-tr", cell, cell,
                                        "-tap", "-r", "average", "-ot", "Float32",
                                        "-dstnodata", "nan", nullptr};
  CPLErrorReset();
  GDALWarpAppOptions* options = GDALWarpAppOptionsNew(const_cast<char**>(arguments.data()), nullptr);
  if (options == nullptr) Stop("Cannot set up GDAL's warper: " + std::string(CPLGetLastErrorMsg()));
  GDALDatasetH sources[] = {GDALDataset::ToHandle(source)};
  int failed = 0;
  GDALDatasetH warped = GDALWarp("", nullptr, 1, sources, options, &failed);
  GDALWarpAppOptionsFree(options);
  if (warped == nullptr || failed) {
    // Copied before GDALClose, which may change GDAL's last message.
    std::string reason = CPLGetLastErrorMsg();
    if (warped != nullptr) GDALClose(warped);
    Stop("Cannot warp the elevation model " + path + " to the 30\" WGS 84 grid: " +
         (reason.empty() ? "GDAL gave no reason" : reason));
  }
  return GDALDataset::FromHandle(warped);
}

}  // namespace runoff
