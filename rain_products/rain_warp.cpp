/*
 * Averages projected rain pixels onto latitude/longitude cells through two in-memory GDAL rasters
 * that are reused from frame to frame. PlanRainWarp builds the rasters, the transformer and the
 * warp operation, then sends a frame of ones through WarpRainFrame to check coverage. Each later
 * frame overwrites the same rasters, so one RainWarp can carry only one frame at a time.
 */
#include "rain_warp.h"

#include <cmath>
#include <cpl_error.h>
#include <gdal_priv.h>
#include <gdalwarper.h>
#include <limits>
#include <ogr_spatialref.h>

#include "parameter_file.h"
#include "stop.h"

namespace runoff {

// Owns the datasets, transformer and options through raw pointers, so it must not be copied; it is
// built in place and shared by pointer. The null checks let the destructor clear a half-built
// plan.
struct RainWarp {
  GDALDataset* source = nullptr;
  GDALDataset* target = nullptr;
  void* transformer = nullptr;
  GDALWarpOptions* options = nullptr;
  GDALWarpOperation operation;
  int columns = 0, rows = 0, width = 0, height = 0;
  ~RainWarp() {
    if (options != nullptr) {
      options->pTransformerArg = nullptr;
      GDALDestroyWarpOptions(options);
    }
    if (transformer != nullptr) GDALDestroyGenImgProjTransformer(transformer);
    if (source != nullptr) GDALClose(source);
    if (target != nullptr) GDALClose(target);
  }
};

namespace {

GDALDataset* MemoryRaster(int columns, int rows) {
  GDALDriver* memory = GetGDALDriverManager()->GetDriverByName("MEM");
  if (memory == nullptr) Stop("GDAL has no MEM driver");
  GDALDataset* dataset = memory->Create("", columns, rows, 1, GDT_Float64, nullptr);
  if (dataset == nullptr) Stop("GDAL cannot hold a rain frame of " + std::to_string(columns) + " x " +
                               std::to_string(rows) + " values in memory");
  dataset->GetRasterBand(1)->SetNoDataValue(std::numeric_limits<double>::quiet_NaN());
  return dataset;
}

}  // namespace

std::shared_ptr<RainWarp> PlanRainWarp(const RainSource& source, const RainStack& grid) {
  auto warp = std::make_shared<RainWarp>();
  warp->columns = grid.columns;
  warp->rows = grid.rows;
  warp->width = source.width;
  warp->height = source.height;
  warp->source = MemoryRaster(source.width, source.height);
  double transform[6];
  std::copy(source.transform, source.transform + 6, transform);
  warp->source->SetGeoTransform(transform);
  warp->source->SetProjection(source.projection.c_str());
  warp->target = MemoryRaster(grid.columns, grid.rows);
  // North-up layout: row r starts at northLatitude - r * cellSizeY, so from 50 degrees with cells
  // of 0.1, row 2 starts at 49.8.
  double target[6] = {grid.westLongitude, grid.cellSizeX, 0.0, grid.northLatitude, 0.0, -grid.cellSizeY};
  warp->target->SetGeoTransform(target);
  OGRSpatialReference wgs84;
  wgs84.SetWellKnownGeogCS("WGS84");
  // The authority's axis order for WGS84 is latitude first, while the transform above gives
  // longitude as x.
  wgs84.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  warp->target->SetSpatialRef(&wgs84);

  CPLErrorReset();
  // Takes the transforms and coordinate systems from both rasters, so they must be set before this
  // call.
  warp->transformer = GDALCreateGenImgProjTransformer2(warp->source, warp->target, nullptr);
  if (warp->transformer == nullptr) {
    Stop(source.path + ": GDAL cannot transform its coordinate system (" + source.projectionName +
         ") to latitude/longitude: " + CPLGetLastErrorMsg());
  }
  GDALWarpOptions* options = GDALCreateWarpOptions();
  warp->options = options;
  options->hSrcDS = warp->source;
  options->hDstDS = warp->target;
  options->nBandCount = 1;
  // Allocated with CPLMalloc because GDALDestroyWarpOptions frees these arrays with CPLFree.
  options->panSrcBands = static_cast<int*>(CPLMalloc(sizeof(int)));
  options->panSrcBands[0] = 1;
  options->panDstBands = static_cast<int*>(CPLMalloc(sizeof(int)));
  options->panDstBands[0] = 1;
  options->eResampleAlg = GRA_Average;
  options->eWorkingDataType = GDT_Float64;
  options->padfSrcNoDataReal = static_cast<double*>(CPLMalloc(sizeof(double)));
  options->padfSrcNoDataReal[0] = std::numeric_limits<double>::quiet_NaN();
  options->padfDstNoDataReal = static_cast<double*>(CPLMalloc(sizeof(double)));
  options->padfDstNoDataReal[0] = std::numeric_limits<double>::quiet_NaN();
  // Resets the reused target to NaN before each warp; otherwise a cell without a valid pixel would
  // keep the previous frame's value.
  options->papszWarpOptions = CSLSetNameValue(options->papszWarpOptions, "INIT_DEST", "NO_DATA");
  options->pfnTransformer = GDALGenImgProjTransform;
  options->pTransformerArg = warp->transformer;
  // The operation keeps its own copy of the options, but that copy points to the same transformer
  // and rasters, which must therefore live as long as frames are warped.
  if (warp->operation.Initialize(options) != CE_None) {
    Stop(source.path + ": GDAL cannot warp it: " + std::string(CPLGetLastErrorMsg()));
  }

  // Coverage: a frame of ones must reach every point.
  std::vector<double> ones(static_cast<std::size_t>(source.width) * source.height, 1.0);
  std::vector<double> reached;
  // Ones average to 1 wherever a pixel contributes, so a NaN here is a gap in geometry, not
  // missing rain.
  WarpRainFrame(*warp, ones, reached);
  // The box starts inverted, and east stays -1 when there is no gap.
  int west = grid.columns, east = -1, north = grid.rows, south = -1;
  for (int r = 0; r < grid.rows; ++r) {
    for (int c = 0; c < grid.columns; ++c) {
      if (!std::isnan(reached[static_cast<std::size_t>(r) * grid.columns + c])) continue;
      west = std::min(west, c);
      east = std::max(east, c);
      north = std::min(north, r);
      south = std::max(south, r);
    }
  }
  // The box encloses the gaps up to their outer cell edges, hence the + 1: gaps in columns 0 to 3
  // from longitude 5 with cells of 0.1 are reported as 5 to 5.4.
  if (east >= 0) {
    Stop(source.path + " is in projected coordinates (" + source.projectionName +
         ") and does not cover the study area: no pixel reaches longitudes " +
         FormatDegrees(grid.westLongitude + west * grid.cellSizeX) + " to " +
         FormatDegrees(grid.westLongitude + (east + 1) * grid.cellSizeX) + ", latitudes " +
         FormatDegrees(grid.northLatitude - (south + 1) * grid.cellSizeY) + " to " +
         FormatDegrees(grid.northLatitude - north * grid.cellSizeY));
  }
  return warp;
}

void WarpRainFrame(RainWarp& warp, const std::vector<double>& source, std::vector<double>& target) {
  CPLErrorReset();
  // GF_Write only reads the buffer, which is why the const_cast does not change the caller's
  // frame. The vector must hold width * height values; its size is not checked here.
  if (warp.source->GetRasterBand(1)->RasterIO(GF_Write, 0, 0, warp.width, warp.height,
                                              const_cast<double*>(source.data()), warp.width,
                                              warp.height, GDT_Float64, 0, 0) != CE_None ||
      warp.operation.ChunkAndWarpImage(0, 0, warp.columns, warp.rows) != CE_None) {
    Stop(std::string("GDAL cannot warp a rain frame: ") + CPLGetLastErrorMsg());
  }
  target.resize(static_cast<std::size_t>(warp.columns) * warp.rows);
  if (warp.target->GetRasterBand(1)->RasterIO(GF_Read, 0, 0, warp.columns, warp.rows, target.data(),
                                              warp.columns, warp.rows, GDT_Float64, 0, 0) != CE_None) {
    Stop(std::string("GDAL cannot read a warped rain frame: ") + CPLGetLastErrorMsg());
  }
}

}  // namespace runoff
