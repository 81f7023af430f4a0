/*
 * Describes a raw result file to GDAL as a VRT dataset with one band per frame, leaving the values
 * where they are. WriteResultVrt computes where each frame lies in the raw file and expects that
 * file's path as seen from the VRT, the form PathFromFolder gives.
 */
#include "vrt_export.h"

#include <filesystem>
#include <gdal.h>

#include "export_geometry.h"
#include "gdal_errors.h"

std::string PathFromFolder(const std::string& rawFile, const std::string& folder) {
  namespace fs = std::filesystem;
  // lexically_relative compares text only, so links and dots are resolved first.
  // /a/run/output/x.bin seen from /a/run/gis becomes ../output/x.bin.
  const fs::path raw = fs::weakly_canonical(fs::absolute(rawFile));
  const fs::path base = fs::weakly_canonical(fs::absolute(folder));
  return raw.lexically_relative(base).generic_string();
}

void WriteResultVrt(const ExportRun& run, ResultKind kind, const std::string& vrtPath,
                    const std::string& rawFromVrt) {
  QuietGdal quiet;
  const RunParameters& p = run.parameters;
  GDALDatasetH vrt = GDALCreate(GDALGetDriverByName("VRT"), vrtPath.c_str(), p.areaColumns,
                                p.areaRows, 0, GDT_Float32, nullptr);
  if (vrt == nullptr) StopWithGdalError(vrtPath, "cannot be created");
  std::array<double, 6> transform = NorthUpGeoTransform(p);
  GDALSetGeoTransform(vrt, transform.data());
  GDALSetProjection(vrt, GeographicWkt().c_str());
  GDALSetMetadataItem(vrt, "START", FormatDate(run.start).c_str(), nullptr);

  const std::int64_t rowBytes = std::int64_t{4} * p.areaColumns;
  const std::int64_t frameBytes = rowBytes * p.areaRows;
  const std::string lineOffset = "LineOffset=" + std::to_string(-rowBytes);
  const std::string source = "SourceFilename=" + rawFromVrt;
  const std::int64_t frames = FrameCount(run, kind);
  for (std::int64_t k = 0; k < frames; ++k) {
    // Rows are stored from the south, so a band starts at its frame's last row and steps
    // backwards. With 3 columns and 2 rows, a row has 12 bytes and a frame 24: band 2 (k = 1)
    // starts at 24 + 12 = 36 with LineOffset -12.
    const std::string imageOffset =
        "ImageOffset=" + std::to_string(k * frameBytes + (p.areaRows - 1) * rowBytes);
    const char* options[] = {"subClass=VRTRawRasterBand", source.c_str(), "relativeToVRT=1",
                             imageOffset.c_str(), "PixelOffset=4", lineOffset.c_str(),
                             "ByteOrder=LSB", nullptr};
    if (GDALAddBand(vrt, GDT_Float32, const_cast<char**>(options)) != CE_None) {
      GDALClose(vrt);
      StopWithGdalError(vrtPath, "band " + std::to_string(k + 1));
    }
    GDALRasterBandH band = GDALGetRasterBand(vrt, static_cast<int>(k + 1));
    GDALSetRasterNoDataValue(band, kNoData);
    const std::string period =
        kind == ResultKind::Hourly ? HourPeriod(run.start, k + 1) : DayPeriod(run.start, k + 1);
    GDALSetDescription(band, period.c_str());
  }
  // Closing is what writes the VRT out, so earlier errors are cleared to let the test below see
  // only those of closing.
  CPLErrorReset();
  GDALClose(vrt);
  if (CPLGetLastErrorType() >= CE_Failure) StopWithGdalError(vrtPath, "cannot be written");
}
