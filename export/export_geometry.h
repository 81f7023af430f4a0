// Where the study-area cells lie and when the result frames hold, for the exports.
//
// Cells are 30 arc-seconds (1/120 degree) square. The south-west corner of the study
// area is values 3 and 4 of param-event.dat, the corner itself; the results store
// the southernmost row first, so stored row i has its centre at corner + (i + 0.5)/120
// degree north and latitudes ascend in stored order. The corner is taken as the
// simulator keeps it, in single precision, widened to double: the grid stands where
// the simulator put it, even when the file's text holds more digits.
//
// Hour k (from 1) of the hourly file is the mean over the hour that ends k hours
// after START 00:00:00, and is stamped with that end; day d (from 1) of the daily
// files covers the day that starts d - 1 days after it, and is stamped with that
// start.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "civil_date.h"
#include "model_geometry.h"
#include "parameter_file.h"

namespace runoff {

// The unit of discharge as GIS tools show a band's unit type (the NetCDF variables
// carry the CF spelling, "m3 s-1").
inline constexpr const char* kDischargeUnitType = "m3/s";

// The cell centres and edges: model_geometry.h.

// GDAL's affine transform of the north-up picture of the area: the north-west
// corner, 1/120 degree to the east per column, 1/120 degree to the south per line.
std::array<double, 6> NorthUpGeoTransform(const RunParameters& parameters);

// WGS 84 geographic coordinates (EPSG:4326) as WKT, the grid's coordinate system.
std::string GeographicWkt();

// CF time units "hours since YYYY-MM-DD 00:00:00" and "days since ...".
std::string HoursSinceUnits(const CivilDate& start);
std::string DaysSinceUnits(const CivilDate& start);
// ISO 8601 periods: hour k (from 1) as "YYYY-MM-DDTHH:00:00/YYYY-MM-DDTHH:00:00",
// day d (from 1) as its date.
std::string HourPeriod(const CivilDate& start, std::int64_t hour);
std::string DayPeriod(const CivilDate& start, std::int64_t day);

}  // namespace runoff
