#include "netcdf_export.h"

#include <algorithm>
#include <cmath>
#include <netcdf.h>
#include <vector>

#include "export_geometry.h"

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

struct Dimensions {
  int time, day;
};

Dimensions DefineTimeDimensions(GridNetcdf& file, const FinishedRun& run) {
  Dimensions d{};
  auto define = [&](const char* name, std::int64_t length, int& id) {
    CheckNetcdf(nc_def_dim(file.id, name, static_cast<std::size_t>(length), &id), file.path,
                std::string("dimension ") + name);
  };
  define("time", FrameCount(run, ResultKind::Hourly), d.time);
  define("day", FrameCount(run, ResultKind::DailyMean), d.day);
  return d;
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

void DefineDischarge(DischargeNetcdf& netcdf, ResultKind kind, int timeDimension,
                     const ChunkShape& chunks, const NetcdfSettings& settings) {
  static const char* const kNames[] = {"discharge_daily_mean", "discharge_daily_max", "discharge"};
  static const char* const kLongNames[] = {
      "daily mean of the hourly mean discharge", "daily maximum of the hourly mean discharge",
      "hourly mean discharge"};
  static const char* const kMethods[] = {"time: mean", "time: maximum", "time: mean"};
  GridNetcdf& file = netcdf.file;
  const int index = static_cast<int>(kind);
  const int variable =
      DefineVariable(file, kNames[index], NC_FLOAT, {timeDimension, file.lat, file.lon});
  netcdf.variable[index] = variable;
  const std::size_t sizes[3] = {chunks.frames, chunks.rows, chunks.columns};
  CheckNetcdf(nc_def_var_chunking(file.id, variable, NC_CHUNKED, sizes), file.path, "chunks");
  if (settings.deflateLevel > 0) {
    CheckNetcdf(nc_def_var_deflate(file.id, variable, settings.shuffle ? 1 : 0, 1,
                                   settings.deflateLevel),
                file.path, "deflate");
  }
  // Slabs of whole chunks are written once each, so no chunk needs to stay cached:
  // a small cache that drops written chunks first keeps memory flat however long
  // the run.
  CheckNetcdf(nc_set_var_chunk_cache(file.id, variable, kWriteCacheBytes, kWriteCacheSlots, 1.0f),
              file.path, "chunk cache");
  const float fill = kNoData;
  CheckNetcdf(nc_def_var_fill(file.id, variable, 0, &fill), file.path, "_FillValue");
  PutTextAttribute(file, variable, "standard_name", kStandardName);
  PutTextAttribute(file, variable, "long_name", kLongNames[index]);
  PutTextAttribute(file, variable, "units", "m3 s-1");
  PutTextAttribute(file, variable, "cell_methods", kMethods[index]);
  PutTextAttribute(file, variable, "grid_mapping", "crs");
  if (kind == ResultKind::DailyMax) {
    PutTextAttribute(file, variable, "comment",
                     "Largest hourly mean of the day, never below 0 (a day of negative hourly "
                     "means gives 0).");
  }
}

void PutGlobals(GridNetcdf& file, const FinishedRun& run, const NetcdfSettings& settings) {
  PutTextAttribute(file, NC_GLOBAL, "Conventions", "CF-1.8");
  PutTextAttribute(file, NC_GLOBAL, "title", "River discharge of a distributed rainfall-runoff run");
  PutTextAttribute(file, NC_GLOBAL, "source", settings.source);
  PutTextAttribute(file, NC_GLOBAL, "history", settings.history);
  if (!run.identity.empty()) PutTextAttribute(file, NC_GLOBAL, "run_identity", run.identity);
  PutTextAttribute(file, NC_GLOBAL, "comment",
                   "Hourly and daily discharge of runoff_simulation on its 30 arc-second grid; "
                   "cells without a result hold _FillValue. The global attributes named after "
                   "the run parameters hold the 22 values of the run's param-event.dat.");
  PutRunParameterAttributes(file, run.parameters);
}

void PutTimeCoordinates(GridNetcdf& file, const FinishedRun& run) {
  // An hour is stamped at its end, as hydrological series count hours; a day at its
  // start, so that tools label each day with its own date. Bounds hold the period.
  auto ends = [](int i) { return static_cast<double>(i + 1); };
  auto starts = [](int e) { return static_cast<double>(e); };
  PutAxisValues(file, "time", "time_bnds",
                static_cast<int>(FrameCount(run, ResultKind::Hourly)), ends, starts);
  PutAxisValues(file, "day", "day_bnds",
                static_cast<int>(FrameCount(run, ResultKind::DailyMean)), starts, starts);
}

int VariableId(GridNetcdf& file, const char* name) {
  int variable = -1;
  CheckNetcdf(nc_inq_varid(file.id, name, &variable), file.path, name);
  return variable;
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

void CreateDischargeNetcdf(DischargeNetcdf& netcdf, const std::string& path, const FinishedRun& run,
                           const NetcdfSettings& settings) {
  GridNetcdf& file = netcdf.file;
  CreateGridNetcdf(file, path);
  const Dimensions d = DefineTimeDimensions(file, run);
  DefineStudyAreaDimensions(file, run.parameters);
  DefineAxis(file, "time", "time_bnds", d.time, "time", "end of the hour",
             HoursSinceUnits(run.start), "T");
  const int timeVariable = VariableId(file, "time");
  PutTextAttribute(file, timeVariable, "calendar", "standard");
  PutTextAttribute(file, timeVariable, "comment", TimeComment(run));
  DefineAxis(file, "day", "day_bnds", d.day, "time", "start of the day", DaysSinceUnits(run.start),
             nullptr);
  const int dayVariable = VariableId(file, "day");
  PutTextAttribute(file, dayVariable, "calendar", "standard");
  PutTextAttribute(file, dayVariable, "comment",
                   "Each value is the start (00:00) of the day that the daily values cover; "
                   "day_bnds holds the day.");
  DefineStudyAreaAxes(file);
  DefineDischarge(netcdf, ResultKind::Hourly, d.time, settings.hourlyChunks, settings);
  DefineDischarge(netcdf, ResultKind::DailyMean, d.day, settings.dailyChunks, settings);
  DefineDischarge(netcdf, ResultKind::DailyMax, d.day, settings.dailyChunks, settings);
  PutGlobals(file, run, settings);
  EndGridDefinitions(file, run.parameters);
  PutTimeCoordinates(file, run);
}

void PutResultFrames(DischargeNetcdf& netcdf, const FinishedRun& run, ResultKind kind,
                     std::int64_t first, std::int64_t count, const float* frames) {
  const RunParameters& p = run.parameters;
  const std::size_t start[3] = {static_cast<std::size_t>(first), 0, 0};
  const std::size_t counts[3] = {static_cast<std::size_t>(count),
                                 static_cast<std::size_t>(p.areaRows),
                                 static_cast<std::size_t>(p.areaColumns)};
  CheckNetcdf(nc_put_vara_float(netcdf.file.id, netcdf.variable[static_cast<int>(kind)], start,
                                counts, frames),
              netcdf.file.path, "writing the discharge");
}

void CloseDischargeNetcdf(DischargeNetcdf& netcdf) { CloseGridNetcdf(netcdf.file); }

}  // namespace runoff
