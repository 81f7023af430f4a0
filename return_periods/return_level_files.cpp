/*
 * Writes the fitted grids of a run as one NetCDF file and, period by period, as GeoTIFF pictures.
 * The NetCDF writer first defines every variable and attribute, then ends the definitions, and
 * only then stores values, using the variable ids it kept. Both outputs take the wording of a
 * level from LevelLongName, so their descriptions agree.
 */
#include "return_level_files.h"

#include "geotiff_export.h"
#include "grid_netcdf.h"
#include "program_version.h"

namespace runoff {

namespace {

// Needs at least one year, since front and back of an empty vector are undefined;
// WriteReturnLevelNetcdf inherits this condition.
std::string YearsText(const AnnualMaxima& maxima) {
  return std::to_string(maxima.years.size()) + " whole calendar years, " +
         std::to_string(maxima.years.front().year) + " to " +
         std::to_string(maxima.years.back().year);
}

std::string LevelLongName(int period) {
  return "discharge of the " + std::to_string(period) + "-year return period";
}

}  // namespace

void WriteReturnLevelNetcdf(const std::string& path, const FinishedRun& run,
                            const ReturnLevelGrids& grids, const AnnualMaxima& maxima,
                            const std::string& history) {
  GridNetcdf file;
  CreateGridNetcdf(file, path);
  DefineStudyAreaGrid(file, run.parameters);
  // The formulas here are plain text that repeats FitGumbel and kGumbelEulerConstant; a change
  // there must be carried over by hand.
  const std::string method =
      "Gumbel distribution fitted by L-moments to the annual maxima of the hourly mean "
      "discharge (" + YearsText(maxima) + "): scale = l2 / ln 2, location = l1 - 0.5772 scale.";
  std::vector<int> levels;
  for (int period : grids.periods) {
    // The period becomes part of the variable name, so 100 years gives rl_100. Periods must
    // differ, because a NetCDF file cannot hold two variables of one name.
    const int variable = DefineGridVariable(file, ("rl_" + std::to_string(period)).c_str(),
                                            LevelLongName(period).c_str(), "m3 s-1");
    PutTextAttribute(file, variable, "standard_name", "water_volume_transport_in_river_channel");
    PutIntAttribute(file, variable, "return_period", period);
    // The 3 in this text stands for kLeastDistinctMaxima and does not follow it by itself.
    PutTextAttribute(file, variable, "comment",
                     "location - scale ln(-ln(1 - 1/T)) for T = " + std::to_string(period) +
                         " years; cells with fewer than 3 distinct annual maxima hold _FillValue.");
    levels.push_back(variable);
  }
  const int location = DefineGridVariable(file, "location", "location of the fitted Gumbel distribution", "m3 s-1");
  const int scale = DefineGridVariable(file, "scale", "scale of the fitted Gumbel distribution", "m3 s-1");
  PutTextAttribute(file, kGlobalAttributes, "Conventions", "CF-1.8");
  PutTextAttribute(file, kGlobalAttributes, "title", "Return levels of the hourly river discharge");
  PutTextAttribute(file, kGlobalAttributes, "source",
                   "runoff_simulation results, fitted by " +
                       ProgramVersionLine("discharge_return_periods"));
  PutTextAttribute(file, kGlobalAttributes, "history", history);
  PutTextAttribute(file, kGlobalAttributes, "comment", method);
  PutIntAttribute(file, kGlobalAttributes, "first_year", maxima.years.front().year);
  PutIntAttribute(file, kGlobalAttributes, "last_year", maxima.years.back().year);
  PutIntAttribute(file, kGlobalAttributes, "years", int(maxima.years.size()));
  PutRunParameterAttributes(file, run.parameters);
  // Every definition and attribute belongs above this call, every grid of values below it.
  EndGridDefinitions(file, run.parameters);
  // Ids were collected in the order of grids.periods, which is also the order of grids.levels, so
  // index t names the same period in both.
  for (std::size_t t = 0; t < levels.size(); ++t) PutGridValues(file, levels[t], grids.levels[t]);
  PutGridValues(file, location, grids.location);
  PutGridValues(file, scale, grids.scale);
  CloseGridNetcdf(file);
}

void WriteReturnLevelPicture(const std::string& path, const FinishedRun& run,
                             const ReturnLevelGrids& grids, std::size_t periodIndex) {
  // periodIndex is used unchecked in both lists and must be below grids.periods.size().
  WriteFloatGridCog(run, grids.levels[periodIndex].data(), LevelLongName(grids.periods[periodIndex]),
                    "m3/s", path);
}

}  // namespace runoff
