// discharge_return_periods [--years-min N] [--periods LIST] [--start YYYY-MM-DD] RUN_FOLDER
//
// From a long finished run (years of hours): each simulated cell's annual maxima of
// the hourly discharge, their Gumbel fit by L-moments and the discharge of each
// return period, written into RUN_FOLDER/output/:
//   return_levels.nc      CF-1.8 NetCDF-4: rl_T for each period T, the fit's
//                         location and scale, m3 s-1, on the grid of discharge.nc
//   return_level_T.tif    a cloud-optimised GeoTIFF of rl_T per period
// The years are the calendar years of the run's dates that the run holds whole.
// Everything is checked before anything is written; the files are written under
// temporary names and renamed into place together at the end.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "arguments.h"
#include "option_mode.h"
#include "return_levels.h"

namespace runoff {

inline constexpr const char* kReturnLevelsFile = "return_levels.nc";
// "return_level_T.tif".
std::string ReturnLevelPictureName(int period);

struct ReturnPeriodOptions {
  std::string runFolder;
  int yearsMin = kDefaultYearsMin;
  std::vector<int> periods = kDefaultReturnPeriods;
  std::optional<std::string> start;  // YYYY-MM-DD; else the run-date rule (run_dates.h)
  std::string commandLine;  // for the history attribute
};

struct ReturnPeriodCommand {
  Request request = Request::Run;
  ReturnPeriodOptions options;
};

// Throws UsageError for what it cannot use.
ReturnPeriodCommand ParseReturnPeriodCommand(int argc, const char* const* argv);
// "2,5,10": whole numbers of years from 2, each once.
std::vector<int> ParseReturnPeriods(const std::string& text);

// The work, with its report lines on console; gives the paths written. Stops (a
// RunStop) with a message naming what is at fault.
std::vector<std::string> WriteReturnLevels(const ReturnPeriodOptions& options, std::ostream& console);

int RunReturnPeriodsProgram(int argc, const char* const* argv);

}  // namespace runoff
