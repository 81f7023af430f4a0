/*
 * Reads elevation, direction and sink rasters into memory and writes rain stacks as GeoTIFF, all
 * through GDAL, whose drivers must be registered beforehand. The elevation model comes first, for
 * its TerrainGrid is the reference against which direction and sink rasters are checked. Each
 * reader opens its file, checks the grid, reads band 1 in a single call and then sorts out cells
 * without data. The helpers that look for grid problems return a text instead of stopping, so that
 * ReadElevationModel can choose between refusing a model and warping it.
 */
#include "raster_io.h"

#include <cmath>
#include <cpl_conv.h>
#include <cpl_error.h>
#include <cstdio>
#include <gdal_priv.h>
#include <limits>
#include <memory>
#include <ogr_spatialref.h>

#include "resample.h"
#include "gdal_errors.h"
#include "stop.h"

namespace runoff {

namespace {

struct DatasetCloser {
  void operator()(GDALDataset* dataset) const { GDALClose(dataset); }
};
using Dataset = std::unique_ptr<GDALDataset, DatasetCloser>;

Dataset OpenRaster(const std::string& path, const char* what) {
  CPLErrorReset();
  Dataset dataset(GDALDataset::Open(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
  if (!dataset) Stop("Cannot open the " + std::string(what) + " " + path + ": " + LastGdalMessage(kNotAGdalRaster));
  if (dataset->GetRasterCount() < 1) Stop(path + " has no raster band");
  return dataset;
}

// Ten significant digits let a message show small differences: std::to_string would print both
// 0.0083333333 and 0.0083331 as 0.008333.
std::string Number(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.10g", value);
  return text;
}

struct GeoGrid {
  double transform[6];
};

// What keeps dataset from being a north-up grid in geographic coordinates (of WGS 84
// when needWgs84), or an empty text; warpable tells whether GDAL's warper can help.
std::string GeographicGridProblem(GDALDataset& dataset, const std::string& path, bool needWgs84,
                                  GeoGrid& grid, bool& warpable) {
  warpable = false;
  if (dataset.GetGeoTransform(grid.transform) != CE_None) {
    return path + " has no georeferencing (no position and cell size); a grid in geographic "
                  "coordinates is needed";
  }
  const OGRSpatialReference* srs = dataset.GetSpatialRef();
  if (srs == nullptr || srs->IsEmpty()) {
    return path + " has no coordinate system; geographic WGS 84 coordinates (EPSG:4326) are needed";
  }
  // From here on the raster has a position and a coordinate system, which is what a warp needs;
  // projection, datum, rotation and row order can all be changed by it.
  warpable = true;
  const char* name = srs->GetName() != nullptr ? srs->GetName() : "unnamed";
  if (!srs->IsGeographic()) {
    return path + " is in projected coordinates (" + name +
           "); geographic WGS 84 coordinates (EPSG:4326) are needed";
  }
  if (needWgs84) {
    OGRSpatialReference wgs84;
    wgs84.SetWellKnownGeogCS("WGS84");
    if (!srs->IsSameGeogCS(&wgs84)) {
      return path + " is in geographic coordinates of another datum (" + name +
             "); WGS 84 (EPSG:4326) is needed";
    }
  }
  const double* t = grid.transform;
  // A point's longitude is t[0] + column * t[1] + row * t[2], so with t[2] and t[4] at zero it
  // depends on the column alone, and latitude on the row alone.
  if (t[2] != 0.0 || t[4] != 0.0) {
    return path + " is a rotated grid (geotransform terms " + Number(t[2]) + ", " + Number(t[4]) +
           "); a north-up grid is needed";
  }
  // Written as a negated comparison so that a zero or NaN width is refused too; the height test
  // below works the same way.
  if (!(t[1] > 0.0)) {
    return path + " has columns from east to west (cell width " + Number(t[1]) +
           " degrees); a north-up grid with columns from west to east is needed";
  }
  if (!(t[5] < 0.0)) {
    return path + " has rows from south to north (cell height +" + Number(t[5]) +
           " degrees); a north-up grid with rows from north to south is needed";
  }
  return {};
}

// The tolerance grows with b: about 1e-9 for a cell size near 0.0083, about 1.4e-7 for a longitude
// of 140. A 30 arc-second cell size stored as 0.0083333333 passes, 0.008333 does not.
bool SameValue(double a, double b) { return std::fabs(a - b) <= 1e-9 * (1.0 + std::fabs(b)); }

// What keeps an elevation model from the 30 arc-second WGS 84 grid, or an empty text.
std::string ElevationGridProblem(GDALDataset& dataset, const std::string& path, GeoGrid& geo,
                                 bool& warpable) {
  std::string problem = GeographicGridProblem(dataset, path, true, geo, warpable);
  if (!problem.empty()) return problem;
  const double* t = geo.transform;
  if (!SameValue(t[1], kThirtyArcSeconds) || !SameValue(-t[5], kThirtyArcSeconds)) {
    return path + " has cells of " + Number(t[1]) + " x " + Number(-t[5]) + " degrees (" +
           Number(t[1] * 3600) + " x " + Number(-t[5] * 3600) +
           " arc-seconds); 30 arc-second cells (0.0083333333 degrees) are needed";
  }
  return {};
}

// The raster must have the size and position of grid.
void CheckSameGrid(GDALDataset& dataset, const std::string& path, const TerrainGrid& grid,
                   const char* what) {
  double t[6];
  // A raster without a geotransform is accepted on its size alone; t is read only when placed is
  // true.
  const bool placed = dataset.GetGeoTransform(t) == CE_None;
  if (dataset.GetRasterXSize() != grid.columns || dataset.GetRasterYSize() != grid.rows) {
    Stop(path + " has " + std::to_string(dataset.GetRasterXSize()) + " x " +
         std::to_string(dataset.GetRasterYSize()) + " cells, the elevation model " +
         std::to_string(grid.columns) + " x " + std::to_string(grid.rows) + "; the " + what +
         " must lie on the same grid");
  }
  if (placed && (!SameValue(t[0], grid.westLongitude) || !SameValue(t[3], grid.northLatitude) ||
                 !SameValue(t[1], grid.cellSize) || !SameValue(-t[5], grid.cellSize))) {
    Stop(path + " starts at " + Number(t[0]) + ", " + Number(t[3]) + " with cells of " +
         Number(t[1]) + " x " + Number(-t[5]) + " degrees, the elevation model at " +
         Number(grid.westLongitude) + ", " + Number(grid.northLatitude) + "; the " + what +
         " must lie on the same grid");
  }
}

}  // namespace

TerrainGrid ReadElevationModel(const std::string& path, bool resample, std::string* warpNote) {
  Dataset dataset = OpenRaster(path, "elevation model");
  GeoGrid geo;
  bool warpable = false;
  const std::string problem = ElevationGridProblem(*dataset, path, geo, warpable);
  if (!problem.empty()) {
    if (!resample) Stop(problem + (warpable ? " (--resample warps it to that grid)" : ""));
    if (!warpable) Stop(problem + "; without it GDAL's warper cannot place the model either");
    const int columns = dataset->GetRasterXSize();
    const int rows = dataset->GetRasterYSize();
    // The warp runs while the source is still open; reset then stores the new dataset and closes
    // the old one, which is why the original size is taken beforehand.
    dataset.reset(WarpToThirtyArcSeconds(dataset.get(), path));
    if (warpNote != nullptr) {
      *warpNote = std::to_string(columns) + " x " + std::to_string(rows) +
                  " cells warped to the 30\" WGS 84 grid (average of the cells within each)";
    }
    // This second call also refills geo, which would otherwise still hold the original raster's
    // position.
    const std::string left = ElevationGridProblem(*dataset, path, geo, warpable);
    if (!left.empty()) Stop("Cannot warp " + path + " to the 30\" WGS 84 grid: " + left);
  }
  const double* t = geo.transform;
  TerrainGrid grid;
  grid.columns = dataset->GetRasterXSize();
  grid.rows = dataset->GetRasterYSize();
  if (grid.rows < 1 || grid.columns < 1 ||
      CellCount(grid) >= std::numeric_limits<std::int32_t>::max()) {
    Stop(path + " has " + std::to_string(grid.columns) + " x " + std::to_string(grid.rows) +
         " cells; from 1 to 2147483646 cells are supported");
  }
  grid.westLongitude = t[0];
  grid.northLatitude = t[3];
  // The constant replaces the file's own cell size, which may differ from it within the tolerance,
  // so that the deviation does not add up over thousands of columns and rows.
  grid.cellSize = kThirtyArcSeconds;
  grid.elevation.resize(static_cast<std::size_t>(CellCount(grid)));
  GDALRasterBand* band = dataset->GetRasterBand(1);
  CPLErrorReset();
  if (band->RasterIO(GF_Read, 0, 0, grid.columns, grid.rows, grid.elevation.data(), grid.columns,
                     grid.rows, GDT_Float32, 0, 0) != CE_None) {
    Stop("Cannot read the elevations of " + path + ": " + LastGdalMessage(kNotAGdalRaster));
  }
  int hasNoData = 0;
  const double noData = band->GetNoDataValue(&hasNoData);
  // The cells were read as 32-bit floats, so the no-data value is narrowed likewise: 0.1 as a
  // double does not equal 0.1f, and such cells would pass as elevations.
  const float marker = static_cast<float>(noData);
  grid.hasData.resize(grid.elevation.size());
  for (std::size_t i = 0; i < grid.elevation.size(); ++i) {
    const float value = grid.elevation[i];
    grid.hasData[i] = !(std::isnan(value) || (hasNoData && value == marker));
  }
  return grid;
}

DirectionRaster ReadDirectionRaster(const std::string& path, const TerrainGrid& grid) {
  Dataset dataset = OpenRaster(path, "direction raster");
  CheckSameGrid(*dataset, path, grid, "directions");
  // Doubles keep fractions that an integer read would round away, so that 4.5 can be told from a
  // whole number below.
  std::vector<double> raw(static_cast<std::size_t>(CellCount(grid)));
  GDALRasterBand* band = dataset->GetRasterBand(1);
  CPLErrorReset();
  if (band->RasterIO(GF_Read, 0, 0, grid.columns, grid.rows, raw.data(), grid.columns, grid.rows,
                     GDT_Float64, 0, 0) != CE_None) {
    Stop("Cannot read the directions of " + path + ": " + LastGdalMessage(kNotAGdalRaster));
  }
  int hasNoData = 0;
  const double noData = band->GetNoDataValue(&hasNoData);
  DirectionRaster directions;
  directions.values.resize(raw.size());
  directions.hasValue.resize(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const double value = raw[i];
    const bool missing = std::isnan(value) || (hasNoData && value == noData);
    directions.hasValue[i] = !missing;
    // 1000 is a code in neither convention.
    directions.values[i] = !missing && value == std::floor(value) && std::fabs(value) < 1e15
                               ? static_cast<std::int64_t>(value)
                               : 1000;
  }
  return directions;
}

std::vector<std::uint8_t> ReadSinkRaster(const std::string& path, const TerrainGrid& grid) {
  Dataset dataset = OpenRaster(path, "sink raster");
  CheckSameGrid(*dataset, path, grid, "sinks");
  std::vector<double> raw(static_cast<std::size_t>(CellCount(grid)));
  GDALRasterBand* band = dataset->GetRasterBand(1);
  CPLErrorReset();
  if (band->RasterIO(GF_Read, 0, 0, grid.columns, grid.rows, raw.data(), grid.columns, grid.rows,
                     GDT_Float64, 0, 0) != CE_None) {
    Stop("Cannot read the sinks of " + path + ": " + LastGdalMessage(kNotAGdalRaster));
  }
  int hasNoData = 0;
  const double noData = band->GetNoDataValue(&hasNoData);
  std::vector<std::uint8_t> isSink(raw.size(), 0);
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const double value = raw[i];
    // Sinks in cells without elevation are dropped, so grid must come with hasData filled.
    // Negative and fractional values count as sinks too.
    isSink[i] = grid.hasData[i] && !std::isnan(value) && value != 0.0 && !(hasNoData && value == noData);
  }
  return isSink;
}

void WriteRainStack(const std::string& path, const RainStack& stack) {
  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GTiff");
  if (driver == nullptr) Stop("GDAL has no GeoTIFF driver");
  // The list must end in a null pointer. Band interleaving stores each hour's grid apart, which
  // suits the writing band by band below.
  const char* options[] = {"COMPRESS=DEFLATE", "INTERLEAVE=BAND", nullptr};
  CPLErrorReset();
  Dataset dataset(driver->Create(path.c_str(), stack.columns, stack.rows, stack.hours, GDT_Float32,
                                 const_cast<char**>(options)));
  if (!dataset) Stop("Cannot create " + path + ": " + LastGdalMessage(kNotAGdalRaster));
  // GDAL's order is west edge, cell width, row rotation, north edge, column rotation, cell height.
  // The height is negative because rows run southwards.
  double transform[6] = {stack.westLongitude, stack.cellSizeX, 0.0,
                         stack.northLatitude, 0.0, -stack.cellSizeY};
  dataset->SetGeoTransform(transform);
  OGRSpatialReference wgs84;
  wgs84.SetWellKnownGeogCS("WGS84");
  // EPSG:4326 defines latitude first; this setting keeps longitude as x, to match the transform.
  wgs84.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  dataset->SetSpatialRef(&wgs84);
  const std::size_t frame = static_cast<std::size_t>(stack.columns) * stack.rows;
  // Bands count from 1 and frames from 0: band 25 is day 2 hour 1 and starts 24 frames into
  // values, which must hold hours * rows * columns numbers.
  for (int b = 1; b <= stack.hours; ++b) {
    GDALRasterBand* band = dataset->GetRasterBand(b);
    band->SetDescription(("day " + std::to_string((b - 1) / 24 + 1) + " hour " +
                          std::to_string((b - 1) % 24 + 1) + ", mm/h")
                             .c_str());
    band->SetUnitType("mm/h");
    float* values = const_cast<float*>(stack.values.data()) + frame * static_cast<std::size_t>(b - 1);
    if (band->RasterIO(GF_Write, 0, 0, stack.columns, stack.rows, values, stack.columns,
                       stack.rows, GDT_Float32, 0, 0) != CE_None) {
      Stop("Cannot write " + path + ": " + LastGdalMessage(kNotAGdalRaster));
    }
  }
  // Closing flushes what GDAL still buffers and reset returns no status, so a late failure shows
  // only in the error state, which is cleared first to keep older errors out.
  CPLErrorReset();
  dataset.reset();
  if (CPLGetLastErrorType() >= CE_Failure) Stop("Cannot write " + path + ": " + LastGdalMessage(kNotAGdalRaster));
}

}  // namespace runoff
