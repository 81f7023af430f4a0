/*
 * Writes a grid in stored order as a cloud-optimised GeoTIFF in two stages: an in-memory picture
 * with its rows turned north up, then a copy of it through GDAL's COG driver. The public functions
 * describe their grid in a GridPicture and keep a QuietGdal alive around the work; it registers
 * the drivers that are then looked up by name. GDAL handles have no owner here, so a failure path
 * closes what is still open before it stops.
 */
#include "geotiff_export.h"

#include <cstddef>
#include <cstdint>
#include <gdal.h>

#include "export_geometry.h"
#include "gdal_errors.h"

namespace runoff {

namespace {

// Borrows all its pointers, so the grid and the texts must outlive the WriteCog call. storedOrder
// must hold areaRows x areaColumns values of the given type.
struct GridPicture {
  GDALDataType type;
  const void* storedOrder;  // the grid in the result files' order, south first
  const char* description;
  const char* unit;
};

// An in-memory north-up copy of the grid: the COG driver only copies a dataset.
GDALDatasetH NorthUpMemoryDataset(const FinishedRun& run, const GridPicture& picture,
                                  const std::string& path) {
  const RunParameters& p = run.parameters;
  GDALDatasetH memory = GDALCreate(GDALGetDriverByName("MEM"), "", p.areaColumns, p.areaRows, 1,
                                   picture.type, nullptr);
  if (memory == nullptr) StopWithGdalError(path, "no memory for the picture");
  std::array<double, 6> transform = NorthUpGeoTransform(p);
  GDALSetGeoTransform(memory, transform.data());
  GDALSetProjection(memory, GeographicWkt().c_str());
  GDALSetMetadataItem(memory, "START", FormatDate(run.start).c_str(), nullptr);
  if (!run.identity.empty()) GDALSetMetadataItem(memory, "RUN_IDENTITY", run.identity.c_str(), nullptr);
  GDALRasterBandH band = GDALGetRasterBand(memory, 1);
  GDALSetRasterNoDataValue(band, kNoData);
  GDALSetDescription(band, picture.description);
  GDALSetRasterUnitType(band, picture.unit);
  // Float32 and Int32 both take 4 bytes; a type of another width would need another factor here.
  const std::size_t rowBytes = 4 * static_cast<std::size_t>(p.areaColumns);
  const auto* stored = static_cast<const unsigned char*>(picture.storedOrder);
  bool ok = true;
  for (int line = 0; line < p.areaRows && ok; ++line) {
    const std::size_t storedRow = static_cast<std::size_t>(p.areaRows - 1 - line);
    // GDALRasterIO has one non-const buffer for reading and writing; with GF_Write it only reads
    // from it, which is why the const can be cast away.
    ok = GDALRasterIO(band, GF_Write, 0, line, p.areaColumns, 1,
                      const_cast<unsigned char*>(stored + storedRow * rowBytes), p.areaColumns, 1,
                      picture.type, 0, 0) == CE_None;
  }
  if (!ok) {
    GDALClose(memory);
    StopWithGdalError(path, "filling the picture");
  }
  return memory;
}

void WriteCog(const FinishedRun& run, const GridPicture& picture, const std::string& path) {
  GDALDatasetH memory = NorthUpMemoryDataset(run, picture, path);
  // Nearest-neighbour overviews keep values that some cell really holds: an average
  // would mix river cells with hillslope cells, and mean nothing for hours.
  const char* options[] = {"COMPRESS=DEFLATE", "PREDICTOR=YES", "RESAMPLING=NEAREST", nullptr};
  GDALDriverH cog = GDALGetDriverByName("COG");
  if (cog == nullptr) {
    GDALClose(memory);
    StopWithGdalError(path, "GDAL has no COG driver");
  }
  // Clears earlier errors, so the check after closing sees only those raised from here on.
  CPLErrorReset();
  GDALDatasetH written = GDALCreateCopy(cog, path.c_str(), memory, FALSE,
                                        const_cast<char**>(options), nullptr, nullptr);
  GDALClose(memory);
  if (written == nullptr) StopWithGdalError(path, "cannot be written");
  GDALClose(written);
  // Closing flushes what is still buffered and may fail after the copy itself gave a handle, so
  // the error state is read once more. Warnings rank below CE_Failure and pass.
  if (CPLGetLastErrorType() >= CE_Failure) StopWithGdalError(path, "cannot be written");
}

}  // namespace

void WriteFloatGridCog(const FinishedRun& run, const float* storedOrder,
                       const std::string& description, const std::string& unit,
                       const std::string& path) {
  QuietGdal quiet;
  WriteCog(run, {GDT_Float32, storedOrder, description.c_str(), unit.c_str()}, path);
}

// The peaks are written first, so a stop there means the hours are not started.
void WritePeakGeotiffs(const FinishedRun& run, const PeakGrid& peaks, const std::string& peakPath,
                       const std::string& hourPath) {
  QuietGdal quiet;
  WriteCog(run,
           {GDT_Float32, peaks.peak.data(), "largest hourly mean discharge of the run",
            kDischargeUnitType},
           peakPath);
  WriteCog(run,
           {GDT_Int32, peaks.hour.data(),
            "hour (from 1) of the first occurrence of the largest hourly mean discharge",
            "hour"},
           hourPath);
}

}  // namespace runoff
