/*
 * Builds small NetCDF files from in-memory descriptions, and the time stamps and regular axes that
 * fill them. WriteNetCdf defines every dimension, variable and attribute first, leaves define
 * mode, then writes the values and closes the file. Variables refer to dimensions by name, so each
 * name must be among the file's own dimensions. A failing library call becomes a
 * std::runtime_error naming the item concerned.
 */
#include "rain_product_files.h"

#include <chrono>
#include <stdexcept>

namespace runoff {

namespace {

void Check(int status, const std::string& what) {
  if (status != NC_NOERR) throw std::runtime_error(what + ": " + nc_strerror(status));
}

}  // namespace

void WriteNetCdf(const std::string& path, const NcFile& file) {
  int ncid = -1;
  // NC_CLOBBER replaces a file of the same name; a format other than NC_NETCDF4 gets the library's
  // default format.
  const int mode = file.format == NC_NETCDF4 ? (NC_CLOBBER | NC_NETCDF4) : NC_CLOBBER;
  Check(nc_create(path.c_str(), mode, &ncid), path);
  std::vector<int> dimensionIds;
  for (const NcDimension& dimension : file.dimensions) {
    int id = -1;
    Check(nc_def_dim(ncid, dimension.name.c_str(), dimension.length, &id), dimension.name);
    dimensionIds.push_back(id);
  }
  std::vector<int> variableIds;
  for (const NcVariable& variable : file.variables) {
    std::vector<int> dims;
    for (const std::string& name : variable.dimensions) {
      int id = -1;
      Check(nc_inq_dimid(ncid, name.c_str(), &id), name);
      dims.push_back(id);
    }
    int varid = -1;
    Check(nc_def_var(ncid, variable.name.c_str(), variable.type, static_cast<int>(dims.size()),
                     dims.data(), &varid),
          variable.name);
    for (const auto& [name, text] : variable.texts) {
      Check(nc_put_att_text(ncid, varid, name.c_str(), text.size(), text.c_str()), name);
    }
    for (const auto& [name, value] : variable.numbers) {
      // The library refuses a _FillValue whose type differs from its variable's.
      const bool ownType = name == "_FillValue" || name == "missing_value";
      Check(nc_put_att_double(ncid, varid, name.c_str(), ownType ? variable.type : NC_DOUBLE, 1, &value),
            name);
    }
    variableIds.push_back(varid);
  }
  for (const auto& [name, text] : file.globals) {
    Check(nc_put_att_text(ncid, NC_GLOBAL, name.c_str(), text.size(), text.c_str()), name);
  }
  Check(nc_enddef(ncid), path);
  for (std::size_t i = 0; i < file.variables.size(); ++i) {
    if (file.variables[i].values.empty()) continue;
    // The library takes the count from the dimensions, so values must hold their full product,
    // such as 24 x 5 x 5 = 600.
    Check(nc_put_var_double(ncid, variableIds[i], file.variables[i].values.data()), file.variables[i].name);
  }
  Check(nc_close(ncid), path);
}

long long UtcSecondsOf(int year, int month, int day, int hour) {
  using namespace std::chrono;
  const sys_days days = year_month_day{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                                       std::chrono::day{static_cast<unsigned>(day)}};
  // Days before 1970 count negative: 1900-01-01 gives -25567 x 86400 = -2208988800.
  return static_cast<long long>(days.time_since_epoch().count()) * 86400 + hour * 3600LL;
}

std::vector<double> Axis(double first, double step, int count) {
  std::vector<double> values;
  for (int i = 0; i < count; ++i) values.push_back(first + i * step);
  return values;
}

}  // namespace runoff
