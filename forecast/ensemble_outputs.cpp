/*
 * Turns the finished results of a forecast into its files: one NetCDF of grids, a text table per
 * gauge, and a map written both as a picture and as a GeoTIFF. The three writers do not call one
 * another; each takes its data ready computed and writes to the paths it is given. The NetCDF and
 * the map draw their grid, dates and labels from the same ForecastDescription, while the table
 * needs just the start date.
 */
#include "ensemble_outputs.h"

#include <charconv>
#include <cstdio>
#include <fstream>

#include <netcdf.h>

#include "program_version.h"
#include "finished_run.h"
#include "export_geometry.h"
#include "geotiff_export.h"
#include "grid_netcdf.h"
#include "map_picture.h"
#include "map_plot.h"
#include "run_dates.h"
#include "stop.h"

namespace runoff {

namespace {

// The fraction is cut off, so 10 gives peak_p10 and 12.5 would give peak_p12. Percents must
// therefore differ in their whole part, as a NetCDF file cannot hold two variables of one name.
std::string PercentName(double percent) {
  return "peak_p" + std::to_string(int(percent));
}

std::string ShareName(int period) { return "exceedance_rl_" + std::to_string(period); }

}  // namespace

// Works in two passes: every variable and attribute is defined first, then the values are put. The
// grids must hold one share grid per period and one peak grid per percent, in the same order,
// because the second pass pairs them by index.
void WriteForecastNetcdf(const std::string& path, const ForecastDescription& forecast,
                         const ForecastGrids& grids) {
  GridNetcdf file;
  CreateGridNetcdf(file, path);
  DefineStudyAreaGrid(file, forecast.parameters);
  // Every grid is over the whole horizon: a scalar time at its end, bounded by its
  // start, that each grid names as its coordinate.
  const double horizonHours = 24.0 * forecast.parameters.durationDays;
  const int time = DefineVariable(file, "time", NC_DOUBLE, {});
  PutTextAttribute(file, time, "standard_name", "time");
  PutTextAttribute(file, time, "long_name", "end of the forecast horizon");
  PutTextAttribute(file, time, "units", HoursSinceUnits(forecast.start));
  PutTextAttribute(file, time, "calendar", "standard");
  PutTextAttribute(file, time, "axis", "T");
  PutTextAttribute(file, time, "bounds", "time_bnds");
  // As time is a scalar, its bounds have the two-value dimension alone, without a time dimension
  // before it.
  DefineVariable(file, "time_bnds", NC_DOUBLE, {file.bounds});
  // The variable ids are kept in the order of periods and percents, for use once the definitions
  // are closed.
  std::vector<int> shareVariables, peakVariables;
  for (int period : grids.periods) {
    const int variable = DefineGridVariable(
        file, ShareName(period).c_str(),
        ("share of members whose largest hourly mean discharge over the horizon exceeds the " +
         std::to_string(period) + "-year return level")
            .c_str(),
        "1");
    PutIntAttribute(file, variable, "return_period", period);
    PutTextAttribute(file, variable, "coordinates", "time");
    PutTextAttribute(file, variable, "comment",
                     "A member exceeds the level when its largest hourly mean discharge is "
                     "strictly greater; cells without a level hold _FillValue.");
    shareVariables.push_back(variable);
  }
  for (double percent : grids.percents) {
    const int variable = DefineGridVariable(
        file, PercentName(percent).c_str(),
        (std::to_string(int(percent)) +
         " percent point of the members' largest hourly mean discharge over the horizon")
            .c_str(),
        "m3 s-1");
    PutTextAttribute(file, variable, "standard_name", "water_volume_transport_in_river_channel");
    PutTextAttribute(file, variable, "cell_methods", "time: maximum");
    PutTextAttribute(file, variable, "coordinates", "time");
    PutTextAttribute(file, variable, "comment",
                     "Linear interpolation between the closest ranks of the members' values.");
    peakVariables.push_back(variable);
  }
  PutTextAttribute(file, kGlobalAttributes, "Conventions", "CF-1.8");
  PutTextAttribute(file, kGlobalAttributes, "title",
                   "Ensemble flood forecast: chance of exceeding return levels");
  PutTextAttribute(file, kGlobalAttributes, "source", ProgramVersionLine("runoff_ensemble"));
  PutTextAttribute(file, kGlobalAttributes, "history", forecast.history);
  PutTextAttribute(file, kGlobalAttributes, "time_coverage_start",
                   FormatDate(forecast.start) + "T00:00:00Z");
  // The midnight that closes the last day: a start on 1 May with 10 days gives 11 May 00:00, the
  // same moment as hour 240 of the time variable.
  PutTextAttribute(file, kGlobalAttributes, "time_coverage_end",
                   FormatDate(AddDays(forecast.start, forecast.parameters.durationDays)) +
                       "T00:00:00Z");
  PutIntAttribute(file, kGlobalAttributes, "members", forecast.members);
  PutIntAttribute(file, kGlobalAttributes, "horizon_days", forecast.parameters.durationDays);
  PutTextAttribute(file, kGlobalAttributes, "warm_start",
                   forecast.warmStart.empty() ? "none (a cold start)" : forecast.warmStart);
  PutTextAttribute(file, kGlobalAttributes, "thresholds", forecast.thresholds);
  PutRunParameterAttributes(file, forecast.parameters);
  EndGridDefinitions(file, forecast.parameters);
  // For a horizon of 10 days time is 240 and its bounds are 0 and 240, in hours since the start.
  PutDoubleValues(file, "time", {horizonHours});
  PutDoubleValues(file, "time_bnds", {0.0, horizonHours});
  for (std::size_t t = 0; t < grids.periods.size(); ++t) {
    PutGridValues(file, shareVariables[t], grids.shares[t]);
  }
  for (std::size_t k = 0; k < grids.percents.size(); ++k) {
    PutGridValues(file, peakVariables[k], grids.peaks[k]);
  }
  CloseGridNetcdf(file);
}

// The series holds the members one after another, each with its full run of hours, so it needs
// memberNames.size() times hours values. With 240 hours, the third member's sixth hour is at 2 *
// 240 + 5 = 485.
void WriteGaugeTable(const std::string& path, const CivilDate& start,
                     const std::vector<std::string>& memberNames, const float* series,
                     std::size_t hours) {
  // Binary mode keeps the line ends a bare newline on every platform.
  std::ofstream out(path, std::ios::binary);
  if (!out) Stop(path + " cannot be written.");
  out << "hour,end";
  for (const std::string& name : memberNames) out << ',' << name;
  out << '\n';
  // The shortest form of a float takes far fewer than 32 characters, so to_chars cannot run out of
  // room and its error code is not looked at.
  char text[32];
  for (std::size_t h = 0; h < hours; ++h) {
    out << h + 1 << ',' << HourEndStamp(start, std::int64_t(h) + 1);
    for (std::size_t m = 0; m < memberNames.size(); ++m) {
      const auto end = std::to_chars(text, text + sizeof text, series[m * hours + h]).ptr;
      out << ',';
      out.write(text, end - text);
    }
    out << '\n';
  }
  // Closing flushes what is still buffered, so the check comes after it to catch a disk that fills
  // at the very end. A stream stays failed once a write fails, so this one check covers all the
  // rows.
  out.close();
  if (!out) Stop(path + " cannot be written.");
}

void WriteExceedanceMap(const std::string& picturePath, const std::string& cogPath,
                        const ForecastDescription& forecast, const std::vector<float>& share,
                        int period) {
  const RunParameters& p = forecast.parameters;
  MapPicture map;
  map.rows = p.areaRows;
  map.columns = p.areaColumns;
  map.west = double(p.areaSouthWestLongitude);
  map.south = double(p.areaSouthWestLatitude);
  map.values = share;
  // The scale is fixed from 0 to 1 and not fitted to the data, so a colour means the same chance
  // in every forecast's map.
  map.scale.linear = true;
  map.scale.minimum = 0;
  map.scale.maximum = 1;
  map.unit = "chance";
  if (!forecast.runFolder.empty()) map.overlay = ReadMapOverlay(forecast.runFolder, p);
  map.title = "Chance of exceeding the " + std::to_string(period) + "-year level, " +
              std::to_string(forecast.members) + " members from " + FormatDate(forecast.start);
  DrawDischargeMap(picturePath, map);
  // The GeoTIFF writer takes a run, but the grid is passed to it separately, so just the
  // parameters and the start are filled in here.
  FinishedRun run;
  run.parameters = p;
  run.start = forecast.start;
  WriteFloatGridCog(run, share.data(),
                    "chance of exceeding the " + std::to_string(period) + "-year level", "1",
                    cogPath);
}

}  // namespace runoff
