#include "netcdf_export.h"

#include <algorithm>
#include <cmath>
#include <netcdf.h>
#include <vector>

#include "export_geometry.h"
#include "stop.h"

namespace runoff {

namespace {

constexpr const char* kStandardName = "water_volume_transport_in_river_channel";

// Hours in the longest series a user is expected to pull out of one file for one cell.
constexpr double kYearHours = 8760.0;
// On narrower chunks the cost of each chunk itself (index lookup, library call,
// deflate start) outweighs the values it holds.
constexpr std::size_t kSmallestChunkSide = 16;
constexpr std::size_t kWriteCacheBytes = std::size_t{4} << 20;
constexpr std::size_t kWriteCacheSlots = 1009;

void Check(int status, const DischargeNetcdf& file, const std::string& what) {
  if (status != NC_NOERR) Stop(file.path + ": " + what + ": " + nc_strerror(status) + ".");
}

void PutText(DischargeNetcdf& file, int variable, const char* name, const std::string& text) {
  Check(nc_put_att_text(file.id, variable, name, text.size(), text.c_str()), file,
        std::string("attribute ") + name);
}

void PutDouble(DischargeNetcdf& file, int variable, const char* name, double value) {
  Check(nc_put_att_double(file.id, variable, name, NC_DOUBLE, 1, &value), file,
        std::string("attribute ") + name);
}

struct Dimensions {
  int time, day, lat, lon, bounds;
};

Dimensions DefineDimensions(DischargeNetcdf& file, const FinishedRun& run) {
  const RunParameters& p = run.parameters;
  Dimensions d{};
  auto define = [&](const char* name, std::int64_t length, int& id) {
    Check(nc_def_dim(file.id, name, static_cast<std::size_t>(length), &id), file,
          std::string("dimension ") + name);
  };
  define("time", FrameCount(run, ResultKind::Hourly), d.time);
  define("day", FrameCount(run, ResultKind::DailyMean), d.day);
  define("lat", p.areaRows, d.lat);
  define("lon", p.areaColumns, d.lon);
  define("nv", 2, d.bounds);
  return d;
}

int DefineVariable(DischargeNetcdf& file, const char* name, nc_type type,
                   std::initializer_list<int> dimensions) {
  int id = -1;
  std::vector<int> ids(dimensions);
  Check(nc_def_var(file.id, name, type, static_cast<int>(ids.size()), ids.data(), &id), file,
        std::string("variable ") + name);
  return id;
}

void DefineAxis(DischargeNetcdf& file, const char* name, const char* bounds, int dimension,
                int boundsDimension, const char* standardName, const char* longName,
                const std::string& units, const char* axis) {
  const int axisVariable = DefineVariable(file, name, NC_DOUBLE, {dimension});
  PutText(file, axisVariable, "standard_name", standardName);
  PutText(file, axisVariable, "long_name", longName);
  PutText(file, axisVariable, "units", units);
  if (axis != nullptr) PutText(file, axisVariable, "axis", axis);
  PutText(file, axisVariable, "bounds", bounds);
  DefineVariable(file, bounds, NC_DOUBLE, {dimension, boundsDimension});
}

std::string TimeComment(const FinishedRun& run) {
  std::string comment =
      "Each value is the end of the hour over which the discharge is a mean; time_bnds "
      "holds the hour.";
  if (run.startSource == StartSource::Default) {
    comment +=
        " The first day of the run is unknown (neither --start nor a dated first block in "
        "input/rain.dat), so 2000-01-01 is taken.";
  }
  return comment;
}

void DefineCrs(DischargeNetcdf& file) {
  const int crs = DefineVariable(file, "crs", NC_INT, {});
  PutText(file, crs, "grid_mapping_name", "latitude_longitude");
  PutDouble(file, crs, "longitude_of_prime_meridian", 0.0);
  PutDouble(file, crs, "semi_major_axis", 6378137.0);
  PutDouble(file, crs, "inverse_flattening", 298.257223563);
  // The WKT lets GDAL and QGIS take the datum from the file rather than guess it.
  const std::string wkt = GeographicWkt();
  if (!wkt.empty()) {
    PutText(file, crs, "crs_wkt", wkt);
    PutText(file, crs, "spatial_ref", wkt);
  }
}

void DefineDischarge(DischargeNetcdf& file, ResultKind kind, int timeDimension,
                     const Dimensions& d, const ChunkShape& chunks,
                     const NetcdfSettings& settings) {
  static const char* const kNames[] = {"discharge_daily_mean", "discharge_daily_max", "discharge"};
  static const char* const kLongNames[] = {
      "daily mean of the hourly mean discharge", "daily maximum of the hourly mean discharge",
      "hourly mean discharge"};
  static const char* const kMethods[] = {"time: mean", "time: maximum", "time: mean"};
  const int index = static_cast<int>(kind);
  const int variable = DefineVariable(file, kNames[index], NC_FLOAT, {timeDimension, d.lat, d.lon});
  file.variable[index] = variable;
  const std::size_t sizes[3] = {chunks.frames, chunks.rows, chunks.columns};
  Check(nc_def_var_chunking(file.id, variable, NC_CHUNKED, sizes), file, "chunks");
  if (settings.deflateLevel > 0) {
    Check(nc_def_var_deflate(file.id, variable, settings.shuffle ? 1 : 0, 1,
                             settings.deflateLevel),
          file, "deflate");
  }
  // Slabs of whole chunks are written once each, so no chunk needs to stay cached:
  // a small cache that drops written chunks first keeps memory flat however long
  // the run.
  Check(nc_set_var_chunk_cache(file.id, variable, kWriteCacheBytes, kWriteCacheSlots, 1.0f), file,
        "chunk cache");
  const float fill = kNoData;
  Check(nc_def_var_fill(file.id, variable, 0, &fill), file, "_FillValue");
  PutText(file, variable, "standard_name", kStandardName);
  PutText(file, variable, "long_name", kLongNames[index]);
  PutText(file, variable, "units", "m3 s-1");
  PutText(file, variable, "cell_methods", kMethods[index]);
  PutText(file, variable, "grid_mapping", "crs");
  if (kind == ResultKind::DailyMax) {
    PutText(file, variable, "comment",
            "Largest hourly mean of the day, never below 0 (a day of negative hourly means "
            "gives 0).");
  }
}

void PutParameters(DischargeNetcdf& file, const FinishedRun& run) {
  for (int number = 1; number <= kParameterCount; ++number) {
    const ParameterField& field = kParameterFields[static_cast<std::size_t>(number - 1)];
    const double value = ParameterAsDouble(run.parameters, number);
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
    Check(status, file, std::string("attribute ") + field.name);
  }
}

void PutGlobals(DischargeNetcdf& file, const FinishedRun& run, const NetcdfSettings& settings) {
  PutText(file, NC_GLOBAL, "Conventions", "CF-1.8");
  PutText(file, NC_GLOBAL, "title", "River discharge of a distributed rainfall-runoff run");
  PutText(file, NC_GLOBAL, "source", settings.source);
  PutText(file, NC_GLOBAL, "history", settings.history);
  PutText(file, NC_GLOBAL, "comment",
          "Hourly and daily discharge of runoff_simulation on its 30 arc-second grid; "
          "cells without a result hold _FillValue. The global attributes named after "
          "the run parameters hold the 22 values of the run's param-event.dat.");
  PutParameters(file, run);
}

void PutValues(DischargeNetcdf& file, const char* name, const std::vector<double>& values) {
  int variable = -1;
  Check(nc_inq_varid(file.id, name, &variable), file, name);
  Check(nc_put_var_double(file.id, variable, values.data()), file, name);
}

// Centres and [lower, upper] bounds of n steps, value i at centre(i).
template <typename Centre, typename Edge>
void PutAxisValues(DischargeNetcdf& file, const char* name, const char* bounds, int n,
                   Centre centre, Edge edge) {
  std::vector<double> centres(static_cast<std::size_t>(n));
  std::vector<double> edges(2 * static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    centres[static_cast<std::size_t>(i)] = centre(i);
    edges[2 * static_cast<std::size_t>(i)] = edge(i);
    edges[2 * static_cast<std::size_t>(i) + 1] = edge(i + 1);
  }
  PutValues(file, name, centres);
  PutValues(file, bounds, edges);
}

void PutCoordinates(DischargeNetcdf& file, const FinishedRun& run) {
  const RunParameters& p = run.parameters;
  PutAxisValues(file, "lat", "lat_bnds", p.areaRows,
                [&](int i) { return CellCentreLatitude(p, i); },
                [&](int e) { return CellEdgeLatitude(p, e); });
  PutAxisValues(file, "lon", "lon_bnds", p.areaColumns,
                [&](int i) { return CellCentreLongitude(p, i); },
                [&](int e) { return CellEdgeLongitude(p, e); });
  // An hour is stamped at its end, as hydrological series count hours; a day at its
  // start, so that tools label each day with its own date. Bounds hold the period.
  auto ends = [](int i) { return static_cast<double>(i + 1); };
  auto starts = [](int e) { return static_cast<double>(e); };
  PutAxisValues(file, "time", "time_bnds",
                static_cast<int>(FrameCount(run, ResultKind::Hourly)), ends, starts);
  PutAxisValues(file, "day", "day_bnds",
                static_cast<int>(FrameCount(run, ResultKind::DailyMean)), starts, starts);
}

}  // namespace

// One hour's map reads every chunk of one time slab and inflates chunkFrames whole
// maps; one cell's series of a year reads 8760 / chunkFrames chunks and inflates
// 8760 x rows x columns of a chunk. A day of hours per chunk (the writer holds that
// many frames) and a square side that makes both amounts equal keep both reads of
// the same order; the side never goes below kSmallestChunkSide, where the cost of a
// chunk itself would dominate. bench_export_chunks measures the choice.
ChunkShape ChooseChunks(std::int64_t frames, int rows, int columns) {
  ChunkShape shape;
  shape.frames = static_cast<std::size_t>(std::clamp<std::int64_t>(frames, 1, 24));
  const double cells = static_cast<double>(rows) * static_cast<double>(columns);
  const auto balanced = static_cast<std::size_t>(
      std::ceil(std::sqrt(static_cast<double>(shape.frames) * cells / kYearHours)));
  const std::size_t side = std::max(balanced, kSmallestChunkSide);
  shape.rows = std::clamp<std::size_t>(side, 1, static_cast<std::size_t>(rows));
  shape.columns = std::clamp<std::size_t>(side, 1, static_cast<std::size_t>(columns));
  return shape;
}

NetcdfSettings DefaultNetcdfSettings(const FinishedRun& run, int deflateLevel) {
  NetcdfSettings settings;
  const RunParameters& p = run.parameters;
  settings.deflateLevel = deflateLevel;
  settings.hourlyChunks = ChooseChunks(FrameCount(run, ResultKind::Hourly), p.areaRows, p.areaColumns);
  // The daily variables keep the spatial chunks of the hourly one, so a map of a day
  // and of an hour cost alike.
  settings.dailyChunks = settings.hourlyChunks;
  settings.dailyChunks.frames =
      static_cast<std::size_t>(std::clamp<std::int64_t>(FrameCount(run, ResultKind::DailyMean), 1, 24));
  return settings;
}

DischargeNetcdf::~DischargeNetcdf() {
  if (id >= 0) nc_close(id);
}

void CreateDischargeNetcdf(DischargeNetcdf& file, const std::string& path, const FinishedRun& run,
                           const NetcdfSettings& settings) {
  file.path = path;
  Check(nc_create(path.c_str(), NC_NETCDF4 | NC_CLOBBER, &file.id), file, "cannot be created");
  const Dimensions d = DefineDimensions(file, run);
  DefineAxis(file, "time", "time_bnds", d.time, d.bounds, "time", "end of the hour",
             HoursSinceUnits(run.start), "T");
  int timeVariable = -1;
  Check(nc_inq_varid(file.id, "time", &timeVariable), file, "time");
  PutText(file, timeVariable, "calendar", "standard");
  PutText(file, timeVariable, "comment", TimeComment(run));
  DefineAxis(file, "day", "day_bnds", d.day, d.bounds, "time", "start of the day",
             DaysSinceUnits(run.start), nullptr);
  int dayVariable = -1;
  Check(nc_inq_varid(file.id, "day", &dayVariable), file, "day");
  PutText(file, dayVariable, "calendar", "standard");
  PutText(file, dayVariable, "comment",
          "Each value is the start (00:00) of the day that the daily values cover; day_bnds "
          "holds the day.");
  DefineAxis(file, "lat", "lat_bnds", d.lat, d.bounds, "latitude", "latitude of the cell centre",
             "degrees_north", "Y");
  DefineAxis(file, "lon", "lon_bnds", d.lon, d.bounds, "longitude",
             "longitude of the cell centre", "degrees_east", "X");
  DefineCrs(file);
  DefineDischarge(file, ResultKind::Hourly, d.time, d, settings.hourlyChunks, settings);
  DefineDischarge(file, ResultKind::DailyMean, d.day, d, settings.dailyChunks, settings);
  DefineDischarge(file, ResultKind::DailyMax, d.day, d, settings.dailyChunks, settings);
  PutGlobals(file, run, settings);
  Check(nc_enddef(file.id), file, "definitions");
  PutCoordinates(file, run);
}

void PutResultFrames(DischargeNetcdf& file, const FinishedRun& run, ResultKind kind,
                     std::int64_t first, std::int64_t count, const float* frames) {
  const RunParameters& p = run.parameters;
  const std::size_t start[3] = {static_cast<std::size_t>(first), 0, 0};
  const std::size_t counts[3] = {static_cast<std::size_t>(count),
                                 static_cast<std::size_t>(p.areaRows),
                                 static_cast<std::size_t>(p.areaColumns)};
  Check(nc_put_vara_float(file.id, file.variable[static_cast<int>(kind)], start, counts, frames),
        file, "writing the discharge");
}

void CloseDischargeNetcdf(DischargeNetcdf& file) {
  const int id = file.id;
  file.id = -1;
  Check(nc_close(id), file, "closing");
}

}  // namespace runoff
