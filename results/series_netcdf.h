// The series table in its NetCDF form, output/series.nc: CF-1.8 NetCDF-4, a
// discrete sampling geometry of featureType timeSeries, one station per named cell
// (in the order named, repeats kept).
//
//   time(time)              the end of hour k = k "hours since FIRST_DAY 00:00:00",
//                           with time_bnds; FIRST_DAY by the rule of run_start.h
//   station_id(station)     "COLUMN-ROW", the column header of series.csv
//   column(station), row(station)
//                           the cell, from 1 at the west and at the south
//   lon(station), lat(station)
//                           the cell centre (model_geometry.h)
//   discharge(time, station)
//                           float m3 s-1, the values of series.csv unrounded (those
//                           of dischargeHourly.bin); _FillValue -9999, which a cell
//                           outside the simulated cells holds
//
// The file is written whole, once the run's values are complete; a build without
// the netCDF library has no NetCDF form (SeriesNetcdfBuilt).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "run_start.h"
#include "series_table.h"

namespace runoff {

inline constexpr const char* kSeriesNetcdfFile = "series.nc";

// What the file tells besides the values.
struct SeriesPlaces {
  std::vector<TableCell> cells;
  std::vector<double> longitudes, latitudes;  // of the cell centres, degrees
  RunStart start;
};

bool SeriesNetcdfBuilt();

// Writes the file at path (replacing what stands there) from hours x cells values,
// hour after hour. False on any failure, with the library's reason in why.
bool WriteSeriesNetcdf(const std::string& path, const SeriesPlaces& places, const float* values,
                       std::int64_t hours, std::string& why);

}  // namespace runoff
