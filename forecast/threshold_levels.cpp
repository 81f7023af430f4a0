/*
 * Reads the return levels that a forecast is compared with from a NetCDF file, one grid per
 * period. The file's size and its first cell centre are checked against the run's study area
 * before any level is read, because the levels are later matched to cells by index alone.
 * Variables are then picked by their names, and unusable values are set to kNoData. The two lists
 * of the result run in parallel in the file's order of variables, and PeriodIndex gives the index
 * that serves both.
 */
#include "threshold_levels.h"

#include <cmath>
#include <cstdio>
#include <netcdf.h>

#include "export_geometry.h"
#include "netcdf_handle.h"
#include "result_frames.h"
#include "stop.h"

namespace runoff {

namespace {

constexpr double kCentreTolerance = 1e-9;  // degrees

std::string Degrees(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6f", value);
  return text;
}

std::size_t DimensionLength(const NetcdfHandle& file, const std::string& path, const char* name) {
  int dimension = -1;
  std::size_t length = 0;
  // The length is asked for only when the name was found, since the second call needs the id from
  // the first.
  if (nc_inq_dimid(file.id, name, &dimension) != NC_NOERR ||
      nc_inq_dimlen(file.id, dimension, &length) != NC_NOERR) {
    Stop(path + ": no dimension " + name + ", so no grid of return levels.");
  }
  return length;
}

double FirstCentre(const NetcdfHandle& file, const std::string& path, const char* name) {
  int variable = -1;
  double value = 0;
  const std::size_t start[1] = {0};
  // Only element 0 of the coordinate is read, which is compared with the centre of the run's row 0
  // or column 0.
  if (nc_inq_varid(file.id, name, &variable) != NC_NOERR ||
      nc_get_var1_double(file.id, variable, start, &value) != NC_NOERR) {
    Stop(path + ": no coordinate variable " + name + ".");
  }
  return value;
}

// The period of a variable named rl_T, or 0.
int PeriodOfName(const std::string& name) {
  // rl_100 gives 100, while rl_ alone, rl_5a and rl_0 all give 0 and are passed over by the
  // caller.
  if (name.rfind("rl_", 0) != 0 || name.size() == 3) return 0;
  int period = 0;
  for (std::size_t k = 3; k < name.size(); ++k) {
    // The bound is tested before the next digit is added: a period of 100000000 may still grow to
    // 1000000009, which fits an int, and a longer number is refused instead of overflowing.
    if (name[k] < '0' || name[k] > '9' || period > 100000000) return 0;
    period = period * 10 + (name[k] - '0');
  }
  return period;
}

}  // namespace

ThresholdLevels ReadThresholdLevels(const std::string& path, const RunParameters& p) {
  NetcdfHandle file;
  const int status = nc_open(path.c_str(), NC_NOWRITE, &file.id);
  if (status != NC_NOERR) {
    // No file is open after a failure, so the handle is given -1 before Stop leaves the function.
    file.id = -1;
    Stop(path + " cannot be read: " + nc_strerror(status) + ".");
  }
  const std::size_t rows = DimensionLength(file, path, "lat");
  const std::size_t columns = DimensionLength(file, path, "lon");
  if (rows != std::size_t(p.areaRows) || columns != std::size_t(p.areaColumns)) {
    Stop(path + ": thresholds of another grid: " + std::to_string(columns) + " x " +
         std::to_string(rows) + " cells (lon x lat), the run's study area " +
         std::to_string(p.areaColumns) + " x " + std::to_string(p.areaRows) + ".");
  }
  const double latitude = FirstCentre(file, path, "lat");
  const double longitude = FirstCentre(file, path, "lon");
  const double runLatitude = CellCentreLatitude(p, 0), runLongitude = CellCentreLongitude(p, 0);
  // Written as a negated "within tolerance", so that a coordinate that is not a number is refused
  // as well; a plain "greater than" would let it pass.
  if (!(std::fabs(latitude - runLatitude) <= kCentreTolerance) ||
      !(std::fabs(longitude - runLongitude) <= kCentreTolerance)) {
    Stop(path + ": thresholds of another grid: the south-west cell's centre at " +
         Degrees(longitude) + " E, " + Degrees(latitude) + " N, the run's at " +
         Degrees(runLongitude) + " E, " + Degrees(runLatitude) + " N.");
  }
  int variables = 0;
  nc_inq_nvars(file.id, &variables);
  ThresholdLevels levels;
  for (int variable = 0; variable < variables; ++variable) {
    char name[NC_MAX_NAME + 1] = {};
    nc_inq_varname(file.id, variable, name);
    const int period = PeriodOfName(name);
    // Coordinates and other variables share the file with the levels and are skipped by name.
    if (period == 0) continue;
    std::vector<float> grid(rows * columns, kNoData);
    int dimensions = 0;
    nc_inq_varndims(file.id, variable, &dimensions);
    // The number of dimensions is tested first because the read fills the buffer with the whole
    // variable, and the buffer has room for rows x columns values only.
    if (dimensions != 2 || nc_get_var_float(file.id, variable, grid.data()) != NC_NOERR) {
      Stop(path + ": " + name + " cannot be read as a grid of lat x lon.");
    }
    for (float& value : grid) {
      // The negated test catches negative values and also NaN, which compares false with
      // everything. A level of 0 is kept.
      if (!(value >= 0)) value = kNoData;  // the fill value, or nothing usable
    }
    // Both lists grow together, so that periods[t] belongs to levels[t].
    levels.periods.push_back(period);
    levels.levels.push_back(std::move(grid));
  }
  if (levels.periods.empty()) Stop(path + " holds no return level (a variable rl_T).");
  return levels;
}

// The periods are in no sorted order, so the search goes through them all; the first match counts,
// and -1 says that the file has no such period.
int PeriodIndex(const ThresholdLevels& levels, int period) {
  for (std::size_t t = 0; t < levels.periods.size(); ++t) {
    if (levels.periods[t] == period) return int(t);
  }
  return -1;
}

}  // namespace runoff
