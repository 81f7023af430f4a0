/*
 * Builds a lat/lon NetCDF-4 file in steps on one open GridNetcdf, which carries the library's file
 * id, the path for messages and the ids of the shared dimensions. A caller creates the file,
 * defines the dimensions, then the axes and the variables that use them, ends the definitions,
 * writes the values and closes. EndGridDefinitions is the turning point: it leaves define mode and
 * fills the coordinate variables that DefineStudyAreaAxes set up. CheckNetcdf turns a failing
 * library status into a stop that names the path.
 */
#include "grid_netcdf.h"

#include <algorithm>
#include <netcdf.h>

#include "export_geometry.h"
#include "netcdf_attributes.h"
#include "result_frames.h"
#include "stop.h"

namespace runoff {

// The header spells the value out as a plain number; should it differ from the library's, the
// build fails instead of attributes landing on the wrong target.
static_assert(kGlobalAttributes == NC_GLOBAL);

namespace {

// A grid is written once whole; a chunk of up to this side keeps a map's read cheap.
constexpr std::size_t kGridChunkSide = 256;
constexpr int kGridDeflateLevel = 1;

}  // namespace

void CheckNetcdf(int status, const std::string& path, const std::string& what) {
  if (status != NC_NOERR) Stop(path + ": " + what + ": " + nc_strerror(status) + ".");
}

void CreateGridNetcdf(GridNetcdf& file, const std::string& path) {
  // Stored before the file exists, since the later calls take the path for their messages from
  // here.
  file.path = path;
  CheckNetcdf(nc_create(path.c_str(), NC_NETCDF4 | NC_CLOBBER, &file.id), path, "cannot be created");
}

void PutTextAttribute(GridNetcdf& file, int variable, const char* name, const std::string& text) {
  // The first argument is the integer file id, so this picks the overload that returns a status,
  // not this function again.
  CheckNetcdf(runoff::PutTextAttribute(file.id, variable, name, text), file.path,
              std::string("attribute ") + name);
}

void PutDoubleAttribute(GridNetcdf& file, int variable, const char* name, double value) {
  CheckNetcdf(nc_put_att_double(file.id, variable, name, NC_DOUBLE, 1, &value), file.path,
              std::string("attribute ") + name);
}

void PutIntAttribute(GridNetcdf& file, int variable, const char* name, int value) {
  CheckNetcdf(nc_put_att_int(file.id, variable, name, NC_INT, 1, &value), file.path,
              std::string("attribute ") + name);
}

// Dimensions go from the slowest varying to the fastest, as {lat, lon} for a grid stored row by
// row. An empty list defines a scalar, as for crs.
int DefineVariable(GridNetcdf& file, const char* name, int type, std::initializer_list<int> dimensions) {
  int id = -1;
  std::vector<int> ids(dimensions);
  CheckNetcdf(nc_def_var(file.id, name, type, static_cast<int>(ids.size()), ids.data(), &id),
              file.path, std::string("variable ") + name);
  return id;
}

// Needs file.bounds, so the dimensions must be defined first. The bounds variable gets no
// attributes of its own because CF lets it take them from its axis. A null axis leaves that
// attribute out, as for the day axis, where time already holds "T".
void DefineAxis(GridNetcdf& file, const char* name, const char* bounds, int dimension,
                const char* standardName, const char* longName, const std::string& units,
                const char* axis) {
  const int axisVariable = DefineVariable(file, name, NC_DOUBLE, {dimension});
  PutTextAttribute(file, axisVariable, "standard_name", standardName);
  PutTextAttribute(file, axisVariable, "long_name", longName);
  PutTextAttribute(file, axisVariable, "units", units);
  if (axis != nullptr) PutTextAttribute(file, axisVariable, "axis", axis);
  PutTextAttribute(file, axisVariable, "bounds", bounds);
  DefineVariable(file, bounds, NC_DOUBLE, {dimension, file.bounds});
}

namespace {

// The variable is a scalar that serves only to carry attributes; grids refer to it by the name
// "crs" in their grid_mapping.
void DefineCrs(GridNetcdf& file) {
  const int crs = DefineVariable(file, "crs", NC_INT, {});
  PutTextAttribute(file, crs, "grid_mapping_name", "latitude_longitude");
  PutDoubleAttribute(file, crs, "longitude_of_prime_meridian", 0.0);
  PutDoubleAttribute(file, crs, "semi_major_axis", 6378137.0);
  PutDoubleAttribute(file, crs, "inverse_flattening", 298.257223563);
  // The WKT lets GDAL and QGIS take the datum from the file rather than guess it.
  const std::string wkt = GeographicWkt();
  // Without a WKT the ellipsoid attributes above still describe the grid. The same text goes in
  // twice: crs_wkt is the CF name, spatial_ref the one GDAL uses.
  if (!wkt.empty()) {
    PutTextAttribute(file, crs, "crs_wkt", wkt);
    PutTextAttribute(file, crs, "spatial_ref", wkt);
  }
}

}  // namespace

void DefineStudyAreaDimensions(GridNetcdf& file, const RunParameters& p) {
  auto define = [&](const char* name, std::size_t length, int& id) {
    CheckNetcdf(nc_def_dim(file.id, name, length, &id), file.path, std::string("dimension ") + name);
  };
  define("lat", static_cast<std::size_t>(p.areaRows), file.lat);
  define("lon", static_cast<std::size_t>(p.areaColumns), file.lon);
  // Length 2: the lower and the upper edge of each cell or period.
  define("nv", 2, file.bounds);
}

void DefineStudyAreaAxes(GridNetcdf& file) {
  DefineAxis(file, "lat", "lat_bnds", file.lat, "latitude", "latitude of the cell centre",
             "degrees_north", "Y");
  DefineAxis(file, "lon", "lon_bnds", file.lon, "longitude", "longitude of the cell centre",
             "degrees_east", "X");
  DefineCrs(file);
}

void DefineStudyAreaGrid(GridNetcdf& file, const RunParameters& parameters) {
  DefineStudyAreaDimensions(file, parameters);
  DefineStudyAreaAxes(file);
}

int DefineGridVariable(GridNetcdf& file, const char* name, const char* longName, const char* units) {
  const int variable = DefineVariable(file, name, NC_FLOAT, {file.lat, file.lon});
  std::size_t lengths[2] = {0, 0};
  nc_inq_dimlen(file.id, file.lat, &lengths[0]);
  nc_inq_dimlen(file.id, file.lon, &lengths[1]);
  // A chunk may not exceed a fixed dimension, hence the minimum: 100 rows by 600 columns give
  // chunks of 100 x 256, three of them across the columns.
  const std::size_t sizes[2] = {std::min(lengths[0], kGridChunkSide), std::min(lengths[1], kGridChunkSide)};
  CheckNetcdf(nc_def_var_chunking(file.id, variable, NC_CHUNKED, sizes), file.path, "chunks");
  CheckNetcdf(nc_def_var_deflate(file.id, variable, 1, 1, kGridDeflateLevel), file.path, "deflate");
  const float fill = kNoData;
  // Has to precede the end of the definitions. The 0 keeps filling on, so cells that are not
  // written read as no data.
  CheckNetcdf(nc_def_var_fill(file.id, variable, 0, &fill), file.path, "_FillValue");
  PutTextAttribute(file, variable, "long_name", longName);
  PutTextAttribute(file, variable, "units", units);
  PutTextAttribute(file, variable, "grid_mapping", "crs");
  return variable;
}

// Parameter numbers start at 1 and the field table at 0. Each value passes through a double, which
// holds every 32-bit integer and float exactly, so casting back to the field's own type loses
// nothing.
void PutRunParameterAttributes(GridNetcdf& file, const RunParameters& parameters) {
  for (int number = 1; number <= kParameterCount; ++number) {
    const ParameterField& field = kParameterFields[static_cast<std::size_t>(number - 1)];
    const double value = ParameterAsDouble(parameters, number);
    int status = NC_NOERR;
    if (field.kind == ValueKind::Int) {
      const int integer = static_cast<int>(value);
      status = nc_put_att_int(file.id, NC_GLOBAL, field.name, NC_INT, 1, &integer);
    } else if (field.kind == ValueKind::Float) {
      const float single = static_cast<float>(value);
      status = nc_put_att_float(file.id, NC_GLOBAL, field.name, NC_FLOAT, 1, &single);
    } else {
      status = nc_put_att_double(file.id, NC_GLOBAL, field.name, NC_DOUBLE, 1, &value);
    }
    CheckNetcdf(status, file.path, std::string("attribute ") + field.name);
  }
}

// The library gets a pointer without a length, so values must fill the variable exactly: n for an
// axis, 2n for its bounds.
void PutDoubleValues(GridNetcdf& file, const char* name, const std::vector<double>& values) {
  int variable = -1;
  CheckNetcdf(nc_inq_varid(file.id, name, &variable), file.path, name);
  CheckNetcdf(nc_put_var_double(file.id, variable, values.data()), file.path, name);
}

namespace {

// Neighbouring cells take their common edge from the same call, edge(i + 1) of one being edge(i)
// of the next, so the bounds meet without gaps. Row 0 runs from edge 0 to edge 1, row 1 from edge
// 1 to edge 2.
void PutCoordinates(GridNetcdf& file, const RunParameters& p) {
  PutAxisValues(file, "lat", "lat_bnds", p.areaRows, [&](int i) { return CellCentreLatitude(p, i); },
                [&](int e) { return CellEdgeLatitude(p, e); });
  PutAxisValues(file, "lon", "lon_bnds", p.areaColumns,
                [&](int i) { return CellCentreLongitude(p, i); },
                [&](int e) { return CellEdgeLongitude(p, e); });
}

}  // namespace

// Variables, with their chunks, deflate and fill value, must be defined before this call; grid
// values follow it.
void EndGridDefinitions(GridNetcdf& file, const RunParameters& parameters) {
  CheckNetcdf(nc_enddef(file.id), file.path, "definitions");
  PutCoordinates(file, parameters);
}

void PutGridValues(GridNetcdf& file, int variable, const std::vector<float>& grid) {
  std::size_t rows = 0, columns = 0;
  nc_inq_dimlen(file.id, file.lat, &rows);
  nc_inq_dimlen(file.id, file.lon, &columns);
  // nc_put_var_float reads as many values as the variable has cells, whatever the vector holds: a
  // 2 x 3 grid needs 6, and with 5 it would read past the end. Rows go in as stored, since lat
  // ascends with them.
  if (grid.size() != rows * columns) {
    Stop(file.path + ": a grid of " + std::to_string(grid.size()) + " values for " +
         std::to_string(columns) + " x " + std::to_string(rows) + " cells.");
  }
  CheckNetcdf(nc_put_var_float(file.id, variable, grid.data()), file.path, "writing the values");
}

void CloseGridNetcdf(GridNetcdf& file) {
  const int id = file.id;
  // Cleared before the close, so a stop raised by a failing close leaves no used-up id in file.
  file.id = -1;
  CheckNetcdf(nc_close(id), file.path, "closing");
}

}  // namespace runoff
