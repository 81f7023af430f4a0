// runoff_ensemble [options] --thresholds FILE RAIN RUN_FOLDER
// mpirun -np K runoff_ensemble [options] --thresholds FILE RAIN RUN_FOLDER
//
// A flood forecast: every member of an ensemble of rain run over the basin of
// RUN_FOLDER from one start, and per cell the share of members whose largest
// hourly discharge over the horizon exceeds each return level of FILE, with the
// ensemble's 10, 50 and 90 percent points of that largest discharge. Writes into
// RUN_FOLDER/output/ (or --output DIR):
//   forecast.nc                     CF-1.8 NetCDF-4 on the grid of discharge.nc
//   forecast_COLUMN-ROW.csv, .png   per gauge: every member's hourly series, and
//                                   the plume picture
//   forecast_exceedance_rl_T.png, .tif  the map of the chance of exceeding the
//                                   T-year level (--map-period), small streams
//                                   left out (--min-area)
// Everything is checked before any member runs; the files are written under
// temporary names and renamed into place together at the end. Under mpirun the
// members are shared over the ranks and rank 0 writes (member_ranks.h).
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "arguments.h"
#include "member_ranks.h"
#include "option_mode.h"
#include "rain_step_options.h"

namespace runoff {

inline constexpr const char* kForecastFile = "forecast.nc";
inline constexpr int kDefaultMapPeriod = 5;
inline constexpr double kDefaultMinimumAreaKm2 = 100;
inline const std::vector<double> kForecastPercentiles = {10, 50, 90};

struct GaugeRequest {
  bool byRiver = false;
  int river = 0;          // byRiver: the gauge cell riverNumList.dat lists for it
  bool byPoint = false;   // --lonlat: moved onto its river within gaugeSearch cells
  double longitude = 0, latitude = 0;  // degrees
  double areaKm2 = 0;     // --gauge-area after --lonlat; 0: the largest accumulation
  int column = 0, row = 0;  // from 1 at the west and the south
  std::string text;       // as given, for messages
};

struct EnsembleOptions {
  std::string rain;       // a forecast file with members, or a folder of members' rain files
  std::string runFolder;
  std::string warmStart;  // a state file; empty: every member starts cold
  std::string thresholds;
  std::string outputFolder;  // empty: RUN_FOLDER/output
  RainStepReading rainSteps;  // how a forecast file's steps become hours
  int members = 0;        // 0: all
  int threads = 0;        // 0: every core the process may use
  std::vector<GaugeRequest> gauges;  // empty: every listed river's gauge cell
  int gaugeSearch = 3;    // cells; 0: a --lonlat takes the cell holding the point
  int mapPeriod = kDefaultMapPeriod;
  double minimumAreaKm2 = kDefaultMinimumAreaKm2;
  std::string commandLine;
};

struct EnsembleCommand {
  Request request = Request::Run;
  EnsembleOptions options;
};

// Throws UsageError for what it cannot use.
EnsembleCommand ParseEnsembleCommand(int argc, const char* const* argv);

// The forecast, its report lines on console and the notes about its gauges (the
// cell a --lonlat was moved to) on notes; gives the paths written. Stops (a
// RunStop) with a message naming what is at fault, before anything is written.
std::vector<std::string> RunForecast(const EnsembleOptions& options, std::ostream& console,
                                     std::ostream& notes);
// The same over the ranks of an MPI job (member_ranks.h): the members shared out,
// rank 0 alone printing and writing (the other ranks give no paths); a stop on any
// rank is thrown on every rank.
std::vector<std::string> RunForecast(const EnsembleOptions& options, std::ostream& console,
                                     std::ostream& notes, MemberRanks& ranks);

int RunEnsembleProgram(int argc, const char* const* argv);

}  // namespace runoff
