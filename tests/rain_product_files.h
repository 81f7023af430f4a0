// Small rain files written the way the agencies lay them out (NetCDF through the
// netCDF C library), for the tests of the rain products.
#pragma once

#include <cstddef>
#include <netcdf.h>
#include <string>
#include <utility>
#include <vector>

namespace runoff {

struct NcDimension {
  std::string name;
  std::size_t length = 0;
};

struct NcVariable {
  std::string name;
  nc_type type = NC_FLOAT;
  std::vector<std::string> dimensions;  // empty: a scalar
  std::vector<double> values;           // in file order, converted to type
  std::vector<std::pair<std::string, std::string>> texts;
  std::vector<std::pair<std::string, double>> numbers;  // of the variable's type for
                                                        // _FillValue/missing_value, else double
};

struct NcFile {
  int format = NC_CLASSIC_MODEL;  // NC_CLASSIC_MODEL (netCDF-3) or NC_NETCDF4
  std::vector<NcDimension> dimensions;
  std::vector<NcVariable> variables;
  std::vector<std::pair<std::string, std::string>> globals;
};

void WriteNetCdf(const std::string& path, const NcFile& file);

// Seconds since 1970-01-01 00:00 UTC of a day and hour.
long long UtcSecondsOf(int year, int month, int day, int hour = 0);

// A regular axis: first, first + step, ...
std::vector<double> Axis(double first, double step, int count);

}  // namespace runoff
