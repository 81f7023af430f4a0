// The CF-1.8 NetCDF-4 file of a run: discharge(time, lat, lon) from the hourly file,
// discharge_daily_mean(day, lat, lon) and discharge_daily_max(day, lat, lon) from
// the daily files, with lat/lon cell centres and bounds, hourly and daily time axes
// and bounds, a latitude_longitude grid mapping on WGS 84, and the run's 22
// parameters as global attributes. lat ascends with the stored rows, so frames go
// in exactly as the result files hold them.
//
// The variables are written in slabs of whole time chunks, so the caller streams
// frames a chunk of hours (or days) at a time and memory does not grow with the
// length of the run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "export_run.h"
#include "grid_netcdf.h"
#include "result_frames.h"

namespace runoff {

struct ChunkShape {
  std::size_t frames = 1;
  std::size_t rows = 1;
  std::size_t columns = 1;
};

// Chunks for frames frames of rows x columns cells: see the reasons where it is made.
ChunkShape ChooseChunks(std::int64_t frames, int rows, int columns);

struct NetcdfSettings {
  int deflateLevel = 1;  // 0: no compression (and no shuffle)
  bool shuffle = true;
  ChunkShape hourlyChunks;
  ChunkShape dailyChunks;
  std::string source;   // "discharge_export VERSION"
  std::string history;  // the command line
};

// The settings of an export: ChooseChunks for both time axes.
NetcdfSettings DefaultNetcdfSettings(const FinishedRun& run, int deflateLevel);

// An open file in data mode. It owns the file: a stop while it is open closes it.
struct DischargeNetcdf {
  GridNetcdf file;
  int variable[3] = {-1, -1, -1};  // by ResultKind
};

// Creates (or replaces) the file with every dimension, variable, attribute and
// coordinate value; the three discharge variables are left to PutResultFrames.
void CreateDischargeNetcdf(DischargeNetcdf& file, const std::string& path, const FinishedRun& run,
                           const NetcdfSettings& settings);
// Frames first .. first + count - 1 (from 0) of the variable of kind, in the result
// file's order.
void PutResultFrames(DischargeNetcdf& file, const FinishedRun& run, ResultKind kind,
                     std::int64_t first, std::int64_t count, const float* frames);
void CloseDischargeNetcdf(DischargeNetcdf& file);

}  // namespace runoff
