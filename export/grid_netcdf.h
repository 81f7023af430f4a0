// What every CF-1.8 NetCDF-4 file on the study area shares (discharge.nc, the
// return levels, the forecasts): the lat/lon axes of the cell centres with their
// bounds, the latitude_longitude grid mapping on WGS 84 in "crs", the run's 22
// parameters as global attributes, and float grids (lat, lon) of a cell's values
// with -9999 as _FillValue. lat ascends with the stored rows, so grids go in
// exactly in the result files' order (south row first).
//
// Every call checks its status and stops with "PATH: what: the library's message."
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <vector>

#include "netcdf_handle.h"
#include "parameter_file.h"

namespace runoff {

inline constexpr int kGlobalAttributes = -1;  // NC_GLOBAL

// An open file. It owns the file (NetcdfHandle): a stop while it is open closes it.
struct GridNetcdf : NetcdfHandle {
  std::string path;
  int lat = -1, lon = -1, bounds = -1;  // dimensions
};

void CheckNetcdf(int status, const std::string& path, const std::string& what);

// Creates (or replaces) a NetCDF-4 file in define mode.
void CreateGridNetcdf(GridNetcdf& file, const std::string& path);
// The dimensions lat, lon and nv, the axes lat and lon with their bounds, and crs.
void DefineStudyAreaGrid(GridNetcdf& file, const RunParameters& parameters);
// The same in two steps, for files that define dimensions of their own before the
// grid's and axes of their own between.
void DefineStudyAreaDimensions(GridNetcdf& file, const RunParameters& parameters);
void DefineStudyAreaAxes(GridNetcdf& file);
// A float grid (lat, lon) with _FillValue -9999, its long name and units, on crs,
// deflated at level 1 with shuffle; gives the variable.
int DefineGridVariable(GridNetcdf& file, const char* name, const char* longName, const char* units);
// The variable's id (kGlobalAttributes for the file's own attributes).
void PutTextAttribute(GridNetcdf& file, int variable, const char* name, const std::string& text);
void PutDoubleAttribute(GridNetcdf& file, int variable, const char* name, double value);
void PutIntAttribute(GridNetcdf& file, int variable, const char* name, int value);
// The 22 values of param-event.dat, each named after its field, in its type.
void PutRunParameterAttributes(GridNetcdf& file, const RunParameters& parameters);
// Ends the definitions and writes the lat and lon values and bounds.
void EndGridDefinitions(GridNetcdf& file, const RunParameters& parameters);
// A whole grid in the result files' order.
void PutGridValues(GridNetcdf& file, int variable, const std::vector<float>& grid);
void CloseGridNetcdf(GridNetcdf& file);

// For files with axes of their own (netcdf_export.h).
// An axis over dimension with its bounds (over nv), as the grid's axes.
void DefineAxis(GridNetcdf& file, const char* name, const char* bounds, int dimension,
                const char* standardName, const char* longName, const std::string& units,
                const char* axis);
int DefineVariable(GridNetcdf& file, const char* name, int type, std::initializer_list<int> dimensions);
void PutDoubleValues(GridNetcdf& file, const char* name, const std::vector<double>& values);
// Centres and [lower, upper] bounds of n steps: value i at centre(i), bounds at
// edge(i) and edge(i + 1).
template <typename Centre, typename Edge>
void PutAxisValues(GridNetcdf& file, const char* name, const char* bounds, int n, Centre centre,
                   Edge edge) {
  std::vector<double> centres(static_cast<std::size_t>(n));
  std::vector<double> edges(2 * static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    centres[static_cast<std::size_t>(i)] = centre(i);
    edges[2 * static_cast<std::size_t>(i)] = edge(i);
    edges[2 * static_cast<std::size_t>(i) + 1] = edge(i + 1);
  }
  PutDoubleValues(file, name, centres);
  PutDoubleValues(file, bounds, edges);
}

}  // namespace runoff
