/*
 * Writes the prepared terrain, directions, accumulation and river numbers as four single-band
 * GeoTIFFs on the same grid. WriteGeoTiffCopies chooses the data and the no-data value of each
 * raster, and the template does the GDAL work, passing any failure it detects to Stop.
 */
#include "geotiff_output.h"

#include <cpl_error.h>
#include <gdal_priv.h>
#include <ogr_spatialref.h>

#include "stop.h"

namespace runoff {

namespace {

// The type describes both the band in the file and the buffer in memory, so it must match T, and
// values must hold rows x columns entries in grid order.
template <typename T>
void WriteGeoTiff(const std::string& path, const TerrainGrid& grid, const std::vector<T>& values,
                  GDALDataType type, double noData) {
  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GTiff");
  if (driver == nullptr) Stop("GDAL has no GeoTIFF driver; cannot write " + path);
  const char* options[] = {"COMPRESS=DEFLATE", nullptr};
  CPLErrorReset();
  GDALDataset* dataset = driver->Create(path.c_str(), grid.columns, grid.rows, 1, type,
                                        const_cast<char**>(options));
  if (dataset == nullptr) Stop("Cannot create " + path + ": " + CPLGetLastErrorMsg());
  // The origin is the north-west corner of the grid; the last term is negative because rows run
  // southwards.
  double transform[6] = {grid.westLongitude, grid.cellSize, 0.0, grid.northLatitude, 0.0, -grid.cellSize};
  dataset->SetGeoTransform(transform);
  OGRSpatialReference wgs84;
  wgs84.SetWellKnownGeogCS("WGS84");
  // Puts longitude before latitude, as in the transform above; WGS84 by itself has latitude first.
  wgs84.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  dataset->SetSpatialRef(&wgs84);
  GDALRasterBand* band = dataset->GetRasterBand(1);
  band->SetNoDataValue(noData);
  const CPLErr written = band->RasterIO(GF_Write, 0, 0, grid.columns, grid.rows,
                                        const_cast<T*>(values.data()), grid.columns, grid.rows, type,
                                        0, 0);
  CPLErrorReset();
  // Closing may still write buffered blocks, so success is judged only after it.
  GDALClose(dataset);
  if (written != CE_None || CPLGetLastErrorType() >= CE_Failure) {
    Stop("Cannot write " + path + ": " + CPLGetLastErrorMsg());
  }
}

}  // namespace

void WriteGeoTiffCopies(const std::string& runFolder, const PreparedBasin& basin) {
  const TerrainGrid& grid = *basin.filled;
  const std::string topo = runFolder + "/topoData/";
  // Elevation and codes are copied because the masking below must not reach the basin itself.
  std::vector<float> elevation = grid.elevation;
  std::vector<std::uint8_t> codes = *basin.codes;
  for (std::size_t at = 0; at < elevation.size(); ++at) {
    if (grid.hasData[at]) continue;
    elevation[at] = kNoDataElevation;
    // 0 is a valid code here, so cells without data need a value outside 0 to 8.
    codes[at] = 255;
  }
  WriteGeoTiff(topo + "modDem.tif", grid, elevation, GDT_Float32, kNoDataElevation);
  WriteGeoTiff(topo + "flowDir.tif", grid, codes, GDT_Byte, 255);
  // No masking is needed: a cell with data counts itself, so 0 occurs only where there is none.
  WriteGeoTiff(topo + "flowAcc.tif", grid, basin.network->accumulation, GDT_Int32, 0);
  WriteGeoTiff(topo + "riverNum.tif", grid, basin.basins->riverNumber, GDT_Int32, -1);
}

}  // namespace runoff
