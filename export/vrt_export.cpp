#include "vrt_export.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include <cpl_string.h>

#include "export_geometry.h"
#include "stop.h"

namespace runoff {

namespace {

// GDAL's VRT driver keeps every band of a dataset in memory while it builds one
// (about 3.5 kB a band: 300 MB for ten years of hours), so the XML that it would
// write is written here as a stream, band after band, in constant memory. GDAL
// reads it back in the tests.
std::string XmlText(const std::string& text) {
  char* escaped = CPLEscapeString(text.c_str(), -1, CPLES_XML);
  std::string result = escaped;
  CPLFree(escaped);
  return result;
}

struct XmlFile {
  std::FILE* file = nullptr;
  bool failed = false;
  XmlFile() = default;
  XmlFile(const XmlFile&) = delete;
  XmlFile& operator=(const XmlFile&) = delete;
  ~XmlFile() {
    if (file != nullptr) std::fclose(file);
  }
  void Put(const std::string& text) {
    if (std::fwrite(text.data(), 1, text.size(), file) != text.size()) failed = true;
  }
};

std::string Header(const FinishedRun& run) {
  const RunParameters& p = run.parameters;
  const std::array<double, 6> t = NorthUpGeoTransform(p);
  char transform[256];
  std::snprintf(transform, sizeof transform, "%.17g, %.17g, %.17g, %.17g, %.17g, %.17g", t[0],
                t[1], t[2], t[3], t[4], t[5]);
  // Longitude first, as the geotransform's columns run east.
  return "<VRTDataset rasterXSize=\"" + std::to_string(p.areaColumns) + "\" rasterYSize=\"" +
         std::to_string(p.areaRows) + "\">\n" + "  <SRS dataAxisToSRSAxisMapping=\"2,1\">" +
         XmlText(GeographicWkt()) + "</SRS>\n" + "  <GeoTransform>" + transform +
         "</GeoTransform>\n" + "  <Metadata>\n    <MDI key=\"START\">" + FormatDate(run.start) +
         "</MDI>\n" +
         (run.identity.empty() ? std::string()
                               : "    <MDI key=\"RUN_IDENTITY\">" + XmlText(run.identity) + "</MDI>\n") +
         "  </Metadata>\n";
}

std::string Band(std::int64_t number, const std::string& period, const std::string& source,
                 std::int64_t imageOffset, std::int64_t lineOffset) {
  return "  <VRTRasterBand dataType=\"Float32\" band=\"" + std::to_string(number) +
         "\" subClass=\"VRTRawRasterBand\">\n    <Description>" + XmlText(period) +
         "</Description>\n    <UnitType>" + kDischargeUnitType +
         "</UnitType>\n    <NoDataValue>-9999</NoDataValue>\n"
         "    <SourceFilename relativeToVRT=\"1\">" + source + "</SourceFilename>\n"
         "    <ImageOffset>" + std::to_string(imageOffset) + "</ImageOffset>\n"
         "    <PixelOffset>4</PixelOffset>\n    <LineOffset>" + std::to_string(lineOffset) +
         "</LineOffset>\n    <ByteOrder>LSB</ByteOrder>\n  </VRTRasterBand>\n";
}

}  // namespace

std::string PathFromFolder(const std::string& rawFile, const std::string& folder) {
  namespace fs = std::filesystem;
  const fs::path raw = fs::weakly_canonical(fs::absolute(rawFile));
  const fs::path base = fs::weakly_canonical(fs::absolute(folder));
  return raw.lexically_relative(base).generic_string();
}

void WriteResultVrt(const FinishedRun& run, ResultKind kind, const std::string& vrtPath,
                    const std::string& rawFromVrt) {
  XmlFile xml;
  xml.file = std::fopen(vrtPath.c_str(), "wb");
  if (xml.file == nullptr) Stop(vrtPath + " cannot be created: " + std::strerror(errno) + ".");
  const RunParameters& p = run.parameters;
  const std::int64_t rowBytes = std::int64_t{4} * p.areaColumns;
  const std::int64_t frameBytes = rowBytes * p.areaRows;
  const std::string source = XmlText(rawFromVrt);
  xml.Put(Header(run));
  const std::int64_t frames = FrameCount(run, kind);
  for (std::int64_t k = 0; k < frames && !xml.failed; ++k) {
    const std::string period =
        kind == ResultKind::Hourly ? HourPeriod(run.start, k + 1) : DayPeriod(run.start, k + 1);
    // The band starts at the last stored row of its frame (the northernmost) and
    // steps back a row per line, so that line 0 is north.
    xml.Put(Band(k + 1, period, source, k * frameBytes + (p.areaRows - 1) * rowBytes, -rowBytes));
  }
  xml.Put("</VRTDataset>\n");
  const bool closed = std::fclose(xml.file) == 0;
  xml.file = nullptr;
  if (xml.failed || !closed) Stop(vrtPath + " cannot be written: " + std::strerror(errno) + ".");
}

}  // namespace runoff
