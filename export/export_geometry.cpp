/*
 * Derives the grid's georeferencing and the time texts of the exports from the run's parameters
 * and start date.
 */
#include "export_geometry.h"

#include <cstdio>

#include <cpl_conv.h>
#include <ogr_srs_api.h>

namespace runoff {

namespace {

// Whole days move the date and the remainder is the hour, so 24 hours after 2021-07-13 is
// 2021-07-14T00:00:00. hoursAfter must not be negative.
std::string HourStamp(const CivilDate& start, std::int64_t hoursAfter) {
  const CivilDate date = AddDays(start, static_cast<int>(hoursAfter / 24));
  char text[32];
  std::snprintf(text, sizeof text, "T%02d:00:00", static_cast<int>(hoursAfter % 24));
  return FormatDate(date) + text;
}

}  // namespace

std::array<double, 6> NorthUpGeoTransform(const RunParameters& p) {
  // Edges count from the south, so edge areaRows is the northern one.
  return {CellEdgeLongitude(p, 0), kCellDegrees, 0.0,
          CellEdgeLatitude(p, p.areaRows), 0.0, -kCellDegrees};
}

std::string GeographicWkt() {
  OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
  char* wkt = nullptr;
  std::string text;
  if (OSRImportFromEPSG(srs, 4326) == OGRERR_NONE && OSRExportToWkt(srs, &wkt) == OGRERR_NONE) {
    text = wkt;
  }
  // wkt is still null if the import failed, which CPLFree accepts; the caller then gets an empty
  // text.
  CPLFree(wkt);
  OSRDestroySpatialReference(srs);
  return text;
}

std::string HoursSinceUnits(const CivilDate& start) {
  return "hours since " + FormatDate(start) + " 00:00:00";
}

std::string DaysSinceUnits(const CivilDate& start) {
  return "days since " + FormatDate(start) + " 00:00:00";
}

std::string HourPeriod(const CivilDate& start, std::int64_t hour) {
  return HourStamp(start, hour - 1) + "/" + HourStamp(start, hour);
}

std::string DayPeriod(const CivilDate& start, std::int64_t day) {
  return FormatDate(AddDays(start, static_cast<int>(day - 1)));
}

}  // namespace runoff
