#include "series_netcdf.h"

#include <initializer_list>

#ifdef RUNOFF_HAVE_NETCDF
#include <netcdf.h>

#include "netcdf_attributes.h"
#include "netcdf_handle.h"
#include "result_frames.h"
#include "state_file.h"
#endif

namespace runoff {

#ifndef RUNOFF_HAVE_NETCDF

bool SeriesNetcdfBuilt() { return false; }

// Fails the same way as a failed write, so a caller needs no separate path for such a build.
bool WriteSeriesNetcdf(const std::string&, const SeriesPlaces&, const float*, std::int64_t, std::string& why) {
  why = "this build has no netCDF library";
  return false;
}

#else

namespace {

// A failed call ends the writing: the first status that is no success is kept.
struct SeriesWriter {
  NetcdfHandle file;
  int status = NC_NOERR;
  // The library call is the argument and so is made even after an earlier failure; only its status
  // is then dropped. The answer is false from the first failure on, also for a later call that
  // succeeds.
  bool Ok(int result) {
    if (status == NC_NOERR) status = result;
    return status == NC_NOERR;
  }
  void Text(int variable, const char* name, const std::string& text) {
    Ok(PutTextAttribute(file.id, variable, name, text));
  }
  // Returns NC_GLOBAL when this or an earlier call failed. Attributes meant for the variable may
  // then go to the file as a whole, which does not matter because the write already counts as
  // failed.
  int Variable(const char* name, nc_type type, std::initializer_list<int> dimensions, const char* longName,
               const char* units) {
    std::vector<int> ids(dimensions);
    int variable = NC_GLOBAL;
    if (!Ok(nc_def_var(file.id, name, type, int(ids.size()), ids.data(), &variable))) return NC_GLOBAL;
    Text(variable, "long_name", longName);
    if (units) Text(variable, "units", units);
    return variable;
  }
};

std::string TimeComment(const RunStart& start) {
  std::string comment =
      "Each value is the end of the hour over which the discharge is a mean; time_bnds holds the hour.";
  if (start.source == StartSource::Default) {
    comment += " The first day of the run is unknown (input/rain.dat names no date in its first block), "
               "so 2000-01-01 is taken.";
  }
  return comment;
}

}  // namespace

bool SeriesNetcdfBuilt() { return true; }

bool WriteSeriesNetcdf(const std::string& path, const SeriesPlaces& places, const float* values,
                       std::int64_t hours, std::string& why) {
  QuietHdf5OnThisThread();
  SeriesWriter w;
  const std::size_t stations = places.cells.size();
  int timeDim = -1, stationDim = -1, boundsDim = -1;
  if (w.Ok(nc_create(path.c_str(), NC_NETCDF4 | NC_CLOBBER, &w.file.id))) {
    // A length of 0 is the library's NC_UNLIMITED, so a run of no hours gets an unlimited time
    // dimension that holds nothing. The same goes for station when there are no cells.
    w.Ok(nc_def_dim(w.file.id, "time", std::size_t(hours), &timeDim));
    w.Ok(nc_def_dim(w.file.id, "station", stations, &stationDim));
    w.Ok(nc_def_dim(w.file.id, "nv", 2, &boundsDim));
  }
  const int time = w.Variable("time", NC_DOUBLE, {timeDim}, "end of the hour",
                              ("hours since " + FormatDate(places.start.date) + " 00:00:00").c_str());
  w.Text(time, "standard_name", "time");
  w.Text(time, "calendar", "standard");
  w.Text(time, "axis", "T");
  w.Text(time, "bounds", "time_bnds");
  w.Text(time, "comment", TimeComment(places.start));
  const int timeBounds = w.Variable("time_bnds", NC_DOUBLE, {timeDim, boundsDim}, "the hour", nullptr);
  const int station = w.Variable("station_id", NC_STRING, {stationDim}, "the cell as COLUMN-ROW", nullptr);
  w.Text(station, "cf_role", "timeseries_id");
  const int column =
      w.Variable("column", NC_INT, {stationDim}, "column of the cell, from 1 at the west", nullptr);
  const int row = w.Variable("row", NC_INT, {stationDim}, "row of the cell, from 1 at the south", nullptr);
  const int lon = w.Variable("lon", NC_DOUBLE, {stationDim}, "longitude of the cell centre", "degrees_east");
  w.Text(lon, "standard_name", "longitude");
  const int lat = w.Variable("lat", NC_DOUBLE, {stationDim}, "latitude of the cell centre", "degrees_north");
  w.Text(lat, "standard_name", "latitude");
  const int discharge = w.Variable("discharge", NC_FLOAT, {timeDim, stationDim}, "hourly mean discharge", "m3 s-1");
  const float fill = kNoData;
  // The fill value must have the variable's own type, hence the float copy, and must be set before
  // nc_enddef. It needs a real variable, so the NC_GLOBAL of a failed definition is kept out.
  if (discharge != NC_GLOBAL) w.Ok(nc_def_var_fill(w.file.id, discharge, 0, &fill));
  w.Text(discharge, "standard_name", "water_volume_transport_in_river_channel");
  w.Text(discharge, "cell_methods", "time: mean");
  w.Text(discharge, "coordinates", "time lat lon station_id");
  w.Text(NC_GLOBAL, "Conventions", "CF-1.8");
  w.Text(NC_GLOBAL, "featureType", "timeSeries");
  w.Text(NC_GLOBAL, "title", "Hourly river discharge of chosen cells of a distributed rainfall-runoff run");
  w.Text(NC_GLOBAL, "comment",
         "The hourly means of runoff_simulation at the cells named by --series, as series.csv and "
         "dischargeHourly.bin hold them; a cell that is not simulated holds _FillValue.");
  w.Ok(nc_enddef(w.file.id));

  std::vector<double> ends(static_cast<std::size_t>(hours)), bounds(2 * static_cast<std::size_t>(hours));
  for (std::int64_t k = 0; k < hours; ++k) {
    // Times count from 1 because they mark the end of the hour. For k = 0 the end is 1 with bounds
    // 0 and 1; for k = 23 it is 24, with bounds 23 and 24 at indices 46 and 47.
    ends[std::size_t(k)] = double(k + 1);
    bounds[2 * std::size_t(k)] = double(k);
    bounds[2 * std::size_t(k) + 1] = double(k + 1);
  }
  std::vector<std::string> labels;
  std::vector<const char*> labelText;
  std::vector<int> columns, rows;
  for (const TableCell& cell : places.cells) {
    labels.push_back(TableCellLabel(cell));
    columns.push_back(cell.column);
    rows.push_back(cell.row);
  }
  // The pointers are taken in a loop of their own, once labels has stopped growing: a reallocation
  // in push_back would move the strings and leave earlier pointers dangling.
  for (const std::string& label : labels) labelText.push_back(label.c_str());
  if (hours > 0) {
    w.Ok(nc_put_var_double(w.file.id, time, ends.data()));
    w.Ok(nc_put_var_double(w.file.id, timeBounds, bounds.data()));
  }
  if (stations > 0) {
    w.Ok(nc_put_var_string(w.file.id, station, labelText.data()));
    w.Ok(nc_put_var_int(w.file.id, column, columns.data()));
    w.Ok(nc_put_var_int(w.file.id, row, rows.data()));
    // The library reads one value per station here, so longitudes and latitudes must be as long as
    // cells.
    w.Ok(nc_put_var_double(w.file.id, lon, places.longitudes.data()));
    w.Ok(nc_put_var_double(w.file.id, lat, places.latitudes.data()));
    // The values go out as they lie in memory, the station index running fastest: hour k of
    // station s is values[k * stations + s].
    if (hours > 0) w.Ok(nc_put_var_float(w.file.id, discharge, values));
  }
  // The file is closed after a failure as well. Closing writes out what is still buffered, so its
  // status counts as much as that of the puts.
  if (w.file.id >= 0) {
    w.Ok(nc_close(w.file.id));
    w.file.id = -1;
  }
  if (w.status == NC_NOERR) return true;
  why = nc_strerror(w.status);
  return false;
}

#endif

}  // namespace runoff
