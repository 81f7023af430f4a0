/*
 * Makes a run's hourly evapotranspiration file, either from a product read like rain or from daily
 * temperature extremes. PreparePet reads the run folder first and hands its facts to one of the
 * two routes. Each route opens the sources, adjusts their scale and offset in place, settles the
 * days and the grid, and compares both with the run's rain before it starts the output. The
 * product route then streams hours from the rain code, while the Hargreaves route builds each
 * day's total and spreads it over 24 hours. Both write through one PetFileWriter, hour by hour in
 * time order.
 */
#include "pet_preparation.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <netcdf.h>
#include <ostream>
#include <string>
#include <vector>

#include "hargreaves.h"
#include "hourly_rain.h"
#include "netcdf_attributes.h"
#include "parameter_file.h"
#include "pet_file.h"
#include "rain_blocks.h"
#include "rain_regrid.h"
#include "rain_source.h"
#include "run_parameters_text.h"
#include "solar_radiation.h"
#include "stop.h"
#include "terrain_grid.h"
#include "units.h"

namespace runoff {

namespace {

// What the run folder says: the study area, and the rain's grid and days.
struct RunFolderFacts {
  std::string parameterPath;
  StudyAreaEdges area;
  bool hasRain = false;
  std::string rainPath;
  // In the order columns, rows, spacing in x and y, longitude and latitude of the south-west
  // point; GridText and CheckAgainstRain index it that way.
  std::vector<double> rainValues;  // values 5 to 10 of param-event.dat
  CivilDate rainStart;
  int rainDays = 0;
};

// The number counts from 1, as in the messages, and must not exceed the words read. The whole word
// has to be used up, so "12a" is refused, and the decimal sign is a point in every locale.
double ParameterNumber(const std::vector<std::string>& words, int number, const std::string& path) {
  const std::string& word = words[static_cast<std::size_t>(number - 1)];
  double value = 0.0;
  auto result = std::from_chars(word.data(), word.data() + word.size(), value);
  if (result.ec == std::errc{} && result.ptr == word.data() + word.size()) return value;
  Stop(path + ": value " + std::to_string(number) + " (\"" + word + "\") is not a number");
}

RunFolderFacts ReadRunFolder(const std::string& runFolder) {
  RunFolderFacts facts;
  facts.parameterPath = runFolder + "/param-event.dat";
  std::vector<std::string> words;
  if (!ReadParameterWords(facts.parameterPath, words)) {
    Stop("Cannot read " + facts.parameterPath + "; prepare the basin first (prepare_basin)");
  }
  // Must come before ParameterNumber, which indexes the words without checking their count.
  if (words.size() < kParameterCount) {
    Stop(facts.parameterPath + " holds " + std::to_string(words.size()) + " values; " +
         std::to_string(kParameterCount) + " are needed");
  }
  const double columns = ParameterNumber(words, 1, facts.parameterPath);
  const double rows = ParameterNumber(words, 2, facts.parameterPath);
  const double west = ParameterNumber(words, 3, facts.parameterPath);
  const double south = ParameterNumber(words, 4, facts.parameterPath);
  // Written as a negation so that a NaN, which from_chars accepts, stops here as well.
  if (!(columns >= 1 && rows >= 1)) Stop(facts.parameterPath + ": the study area has no cells");
  // Values 3 and 4 are the western and southern edges; the others follow from the cell counts.
  // From west 10, 240 columns of thirty arc seconds reach east 12.
  facts.area = {west, south, west + columns * kThirtyArcSeconds, south + rows * kThirtyArcSeconds,
                kThirtyArcSeconds};
  facts.rainPath = runFolder + "/" + kRainFile;
  std::error_code error;
  // Without rain the remaining facts keep their defaults, and hasRain false makes the later
  // comparison and the default days drop out. A path that cannot be examined counts as no rain
  // too.
  if (!std::filesystem::exists(facts.rainPath, error)) return facts;
  facts.hasRain = true;
  // The first date is needed to compare periods, so rain without one cannot be used.
  if (!FirstHeadingDate(facts.rainPath, facts.rainStart)) {
    Stop(facts.rainPath + ": its first block names no date, so the rain's days are not known; "
         "write the rain again with prepare_rain");
  }
  for (int number = 5; number <= 10; ++number) {
    facts.rainValues.push_back(ParameterNumber(words, number, facts.parameterPath));
  }
  facts.rainDays = static_cast<int>(ParameterNumber(words, 11, facts.parameterPath));
  return facts;
}

// Expects six values in the order of rainValues, so it can describe either grid in one message.
std::string GridText(const std::vector<double>& values) {
  return std::to_string(static_cast<long long>(values[0])) + " x " +
         std::to_string(static_cast<long long>(values[1])) + " points " + FormatDegrees(values[2]) +
         " x " + FormatDegrees(values[3]) + " degrees apart from the south-west point " +
         FormatDegrees(values[4]) + ", " + FormatDegrees(values[5]);
}

// The PET must lie on the rain's points and cover the rain's hours, so that every
// rain point has its PET.
void CheckAgainstRain(const RunFolderFacts& facts, const RainStack& grid, UtcSeconds start, int hours,
                      const std::string& path) {
  if (!facts.hasRain) return;
  // RainStack holds edges but the parameter file holds points, so half a cell is added to the
  // western and southern edges below before the two are compared.
  const double south = grid.northLatitude - grid.rows * grid.cellSizeY;
  const std::vector<double> mine = {static_cast<double>(grid.columns), static_cast<double>(grid.rows),
                                    grid.cellSizeX, grid.cellSizeY,
                                    grid.westLongitude + grid.cellSizeX / 2, south + grid.cellSizeY / 2};
  bool same = mine[0] == facts.rainValues[0] && mine[1] == facts.rainValues[1];
  for (int i = 2; i < 6 && same; ++i) {
    // Positions and spacings may differ by a millionth of the spacing, which lets rounding in the
    // text pass. The index 2 + (i % 2) picks the x spacing for i = 2 and 4 and the y spacing for 3
    // and 5; with 0.1 degrees the limit is 1e-7.
    same = std::abs(mine[i] - facts.rainValues[i]) <= 1e-6 * facts.rainValues[2 + (i % 2)];
  }
  if (!same) {
    Stop(path + " gives a PET grid of " + GridText(mine) + ", the rain of " + facts.parameterPath +
         " lies on " + GridText(facts.rainValues) + "; give --grid as prepare_rain was given it");
  }
  const UtcSeconds rainStart = DayStartOf(facts.rainStart);
  // Both the first hour and the length must agree: 31 days of rain need exactly 744 hours.
  if (start != rainStart || hours != facts.rainDays * 24) {
    Stop(path + " gives " + std::to_string(hours / 24) + " days of PET from " + FormatDate(DateOf(start)) +
         ", the rain of " + facts.rainPath + " has " + std::to_string(facts.rainDays) + " days from " +
         FormatDate(facts.rainStart));
  }
}

// The units are a separate argument because the Hargreaves route does not pass the user's units to
// the rain reader.
std::vector<RainSource> OpenSources(const PetOptions& options, const std::string& units) {
  RainSourceOptions sourceOptions;
  sourceOptions.variable = options.variable;
  sourceOptions.units = units;
  std::vector<RainSource> sources;
  for (const std::string& path : options.paths) {
    sources.push_back(OpenRainSource(path, sourceOptions));
    const RainSource& source = sources.back();
    if (!source.hasTimeAxis) Stop(source.path + " has no time axis; the PET's hours are not known");
    // Every file is compared with the first, which is why later code may plan the regridding from
    // sources.front() alone.
    if (!SameRainGrid(source, sources.front())) {
      Stop(source.path + " lies on another grid than " + sources.front().path +
           "; all files must share one grid");
    }
  }
  return sources;
}

std::string Lower(std::string text) {
  // The cast matters: std::tolower is undefined for a negative char, which bytes above 127 can be.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// A text attribute of the source's variable (NetCDF), or empty.
std::string VariableAttribute(const RainSource& source, const char* name) {
  if (source.reader != RainReader::NetCdf) return {};
  int ncid = -1;
  // A file that does not open, or an attribute that is not found, gives an empty text instead of a
  // stop; the caller decides what that means.
  if (nc_open(source.path.c_str(), NC_NOWRITE, &ncid) != NC_NOERR) return {};
  int group = ncid, varid = -1;
  std::string text;
  // With no group named, group stays at the file's root id and the lookup in the first half is
  // skipped.
  if ((source.group.empty() || nc_inq_grp_ncid(ncid, source.group.c_str(), &group) == NC_NOERR) &&
      nc_inq_varid(group, source.variable.c_str(), &varid) == NC_NOERR) {
    text = TextAttribute(group, varid, name);
  }
  nc_close(ncid);
  return text;
}

// ECMWF's potential evaporation (pev) and evaporation (e), by name, GRIB short name
// or long name: fluxes towards the surface are positive there.
bool TowardsSurfacePositive(const RainSource& source) {
  const std::string name = Lower(source.variable);
  const std::string shortName = Lower(VariableAttribute(source, "GRIB_shortName"));
  const std::string longName = Lower(VariableAttribute(source, "long_name"));
  for (const std::string& text : {name, shortName}) {
    // The whole name must match, so a variable named "evap" is not turned by its name.
    if (text == "pev" || text == "e") return true;
  }
  return longName == "potential evaporation" || longName == "evaporation";
}

// Sign and rounding of one product's values, counted over the steps the run reads.
struct SignCount {
  // The first two are counted for turned sources only; missing is counted for all.
  std::int64_t evaporation = 0, condensation = 0, missing = 0;
};

// Reads one step on the source's own points, before any regridding. The value at row yi and column
// xi of the window stands at yi * xs.size() + xi, while xs and ys translate these positions to
// source columns and rows.
void ReadStepWindow(RainFileCursor& cursor, const RainSource& source, int step, const RainRegrid& regrid,
                    std::vector<int>& xs, std::vector<int>& ys, std::vector<double>& values) {
  xs.clear();
  ys.clear();
  values.clear();
  std::vector<double> part;
  // A warp reads the complete source grid, so points outside the study area are checked and
  // counted as well.
  if (regrid.warp) {
    ReadRainWindow(cursor, source, step, {0, source.width, 0, source.height}, values);
    for (int y = 0; y < source.height; ++y) ys.push_back(y);
    for (int x = 0; x < source.width; ++x) xs.push_back(x);
    return;
  }
  for (int y = 0; y < regrid.yCount; ++y) ys.push_back(regrid.yFirst + y);
  const int width = static_cast<int>(regrid.windowColumns.size());
  std::vector<double> window(static_cast<std::size_t>(width) * regrid.yCount);
  // The wanted columns need not be contiguous, so each unbroken run is read on its own. Columns
  // 358, 359, 0, 1 become two reads, of 2 columns from 358 and 2 from 0.
  for (int begin = 0; begin < width;) {
    int end = begin + 1;
    while (end < width && regrid.windowColumns[end] == regrid.windowColumns[end - 1] + 1) ++end;
    ReadRainWindow(cursor, source, step, {regrid.windowColumns[begin], end - begin, regrid.yFirst, regrid.yCount},
                   part);
    for (int y = 0; y < regrid.yCount; ++y) {
      for (int x = begin; x < end; ++x) {
        // A part is only end - begin columns wide, so its rows are shorter than those of the
        // joined window.
        window[static_cast<std::size_t>(y) * width + x] = part[static_cast<std::size_t>(y) * (end - begin) + (x - begin)];
      }
    }
    begin = end;
  }
  xs = regrid.windowColumns;
  values = std::move(window);
}

// Six significant digits, for values in messages.
std::string Figure(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

std::string PlaceText(const RainSource& source, int x, int y) {
  // Other geometries have no longitude per column, so the place is told as column and row counted
  // from 1.
  if (source.geometry != RainGeometry::LatLon) {
    return "column " + std::to_string(x + 1) + ", row " + std::to_string(y + 1);
  }
  return "longitude " + FormatDegrees(source.longitudes[static_cast<std::size_t>(x)]) + ", latitude " +
         FormatDegrees(source.latitudes[static_cast<std::size_t>(y)]);
}

// Goes through all steps of the plan before any output is started, so a wrong sign is found before
// hours are written. Values are already turned here: positive is evaporation in every source.
SignCount CheckProductSigns(const std::vector<RainSource>& sources, const std::vector<bool>& turned,
                            const HourlyRainPlan& plan, const RainRegrid& regrid) {
  SignCount count;
  RainFileCursor cursor;
  std::vector<int> xs, ys;
  std::vector<double> values;
  std::vector<RainStepRef> steps = plan.steps;
  // The primer is kept outside plan.steps and would otherwise go unchecked.
  if (plan.hasPrimer) steps.push_back(plan.primer);
  for (const RainStepRef& ref : steps) {
    const RainSource& source = sources[static_cast<std::size_t>(ref.source)];
    const double factor = source.units.factor;
    // Packing can push a zero slightly below zero, so two packing steps plus 0.001 are allowed. A
    // packing step of 0.0001 m with a factor of 1000 allows 0.201 mm.
    const double tolerance = 2.0 * source.packingStep * factor + 1e-3;
    ReadStepWindow(cursor, source, ref.step, regrid, xs, ys, values);
    for (std::size_t yi = 0; yi < ys.size(); ++yi) {
      for (std::size_t xi = 0; xi < xs.size(); ++xi) {
        const double value = values[yi * xs.size() + xi];
        // Tested first because every comparison with NaN is false, which would let it pass
        // uncounted.
        if (std::isnan(value)) {
          ++count.missing;
        } else if (turned[static_cast<std::size_t>(ref.source)]) {
          // Each comparison adds 0 or 1; a value of exactly zero counts as neither.
          count.evaporation += value > 0.0;
          count.condensation += value < 0.0;
        } else if (value * factor < -tolerance) {
          Stop(source.path + ": " + source.variable + " holds " + Figure(value * factor) +
               (source.units.quantity == RainQuantity::Amount ? " mm" : " mm/h") + " for " +
               FormatUtcRange(ref.interval.start, ref.interval.end) + " at " + PlaceText(source, xs[xi], ys[yi]) +
               "; potential evapotranspiration is never negative");
        }
      }
    }
  }
  return count;
}

std::string SourceText(const std::vector<RainSource>& sources) {
  std::string text;
  for (const RainSource& source : sources) {
    if (!text.empty()) text += ", ";
    // File names without folders, as this text goes into the output's source attribute.
    text += std::filesystem::path(source.path).filename().string() + " (" + source.variable + ")";
  }
  return text;
}

void ReportGrid(std::ostream& log, const RainStack& grid, UtcSeconds start, int hours) {
  log << "PET grid: " << grid.columns << " x " << grid.rows << " points " << FormatDegrees(grid.cellSizeX)
      << " x " << FormatDegrees(grid.cellSizeY) << " degrees apart, " << hours << " hours (" << hours / 24
      << " days) from " << FormatDate(DateOf(start)) << std::endl;
}

// The rain's days, when the run folder has rain and no days were asked for.
void DefaultToRainDays(const RunFolderFacts& facts, const PetOptions& options, bool& startGiven,
                       CivilDate& start, bool& endGiven, CivilDate& end) {
  startGiven = options.startGiven;
  start = options.start;
  endGiven = options.endGiven;
  end = options.end;
  // If just one day was asked for, the other is left to the files and not taken from the rain.
  if (facts.hasRain && !startGiven && !endGiven && facts.rainDays > 0) {
    startGiven = endGiven = true;
    start = facts.rainStart;
    // The end is the last day itself, not the day after: 3 days from 1 July end on 3 July.
    end = AddDays(facts.rainStart, facts.rainDays - 1);
  }
}

void PrepareProduct(const PetOptions& options, const RunFolderFacts& facts, std::ostream& log) {
  std::vector<RainSource> sources = OpenSources(options, options.units);
  std::vector<bool> turned;
  for (RainSource& source : sources) {
    // Decided per file, so files of both sign conventions can be combined.
    turned.push_back(TowardsSurfacePositive(source));
    if (turned.back()) {
      // A value is raw x scale + offset, so both must change sign to negate it. Done before any
      // step is read, so the sign check and the hourly stream see the same values.
      source.scale = -source.scale;
      source.offset = -source.offset;
    }
  }
  ResolveRainIntervals(sources);
  HourlyRainOptions hourly;
  hourly.steps = options.steps;
  DefaultToRainDays(facts, options, hourly.startGiven, hourly.start, hourly.endGiven, hourly.end);
  const HourlyRainPlan plan = PlanHourlyRain(sources, hourly);
  const RainRegrid regrid = PlanRainRegrid(sources.front(), facts.area, GridChoiceOf(options.grid));
  // Placed before the sign check, which reads every step, so that a wrong grid or period is told
  // early.
  CheckAgainstRain(facts, regrid.grid, plan.start, plan.hours, sources.front().path);
  const SignCount signs = CheckProductSigns(sources, turned, plan, regrid);
  const bool anyTurned = std::find(turned.begin(), turned.end(), true) != turned.end();
  // The name promised ECMWF's sign, yet after turning nothing is positive. Going on would write
  // every hour as 0, so this stops; a field of zeros alone passes.
  if (anyTurned && signs.evaporation == 0 && signs.condensation > 0) {
    Stop(sources.front().path + ": " + sources.front().variable + " holds no negative value, which is "
         "evaporation in ECMWF's sign convention, and " + std::to_string(signs.condensation) +
         " positive values (condensation); its sign is not ECMWF's");
  }
  for (std::size_t i = 0; i < sources.size(); ++i) {
    const RainSource& source = sources[i];
    log << "PET file " << source.path << ": " << source.variable << " in " << source.unitsText << " ("
        << (source.units.quantity == RainQuantity::Rate ? "a rate" : "an amount per step") << "), "
        << source.width << " x " << source.height << " points, " << source.intervals.size() << " steps"
        << (turned[i] ? ", ECMWF's sign convention (evaporation negative) turned" : "") << std::endl;
  }
  ReportGrid(log, regrid.grid, plan.start, plan.hours);
  for (const std::string& note : plan.notes) log << note << std::endl;
  if (!regrid.note.empty()) log << regrid.note << std::endl;

  PetFileWriter writer;
  StartPetFile(writer, options.runFolder + "/" + kPetFile,
               {regrid.grid, plan.start, "product", SourceText(sources)});
  HourlyRainStream stream = StartHourlyRain(sources, plan, regrid, hourly);
  std::vector<float> frame;
  // The stream hands out the hours in order, and WritePetHour derives the time stamp from its own
  // count, so neither may skip one.
  for (int hour = 0; hour < plan.hours; ++hour) {
    NextRainHour(stream, frame);
    WritePetHour(writer, frame.data());
  }
  FinishPetFile(writer);
  // Told after the file is finished, so the notes describe a file that exists.
  if (signs.condensation > 0) {
    log << "Note: " << signs.condensation
        << " values of condensation (positive in ECMWF's sign convention) are written as 0" << std::endl;
  }
  if (signs.missing > 0) log << "Note: " << signs.missing << " no-data values are written as 0" << std::endl;
  log << "Wrote " << writer.path << std::endl;
}

// --- Hargreaves -----------------------------------------------------------------

// The temperature's units: --units, else the variable's own (NetCDF).
std::string TemperatureUnits(const RainSource& source, const PetOptions& options) {
  if (!options.units.empty()) return options.units;
  const std::string units = VariableAttribute(source, "units");
  // Sources other than NetCDF always arrive here with an empty text, so they need --units.
  if (units.empty()) {
    Stop(source.path + ": " + source.variable + " names no units; give the temperature's units with --units");
  }
  return units;
}

// Points to one temperature field by its index in the sources and its index within that source, so
// that fields of several files can be sorted together.
struct TemperatureStep {
  int source = 0;
  int step = 0;
  UtcSeconds stamp = 0;
};

// The most common distance between a source's stamps; a day for a file of one stamp.
UtcSeconds StepLength(const RainSource& source) {
  // A sorted copy, since positions in source.stamps serve as step indexes and must stay as they
  // are.
  std::vector<UtcSeconds> stamps = source.stamps;
  std::sort(stamps.begin(), stamps.end());
  std::map<UtcSeconds, int> distances;
  for (std::size_t i = 1; i < stamps.size(); ++i) {
    // A repeated time would let a day reach its full count while another of its hours is absent.
    if (stamps[i] == stamps[i - 1]) Stop(source.path + ": the time " + FormatUtc(stamps[i]) + " is repeated");
    ++distances[stamps[i] - stamps[i - 1]];
  }
  UtcSeconds step = kSecondsPerDay;
  int most = 0;
  for (const auto& [distance, count] : distances) {
    // The map runs from short to long distances and only a higher count wins, so a tie goes to the
    // shorter step. Gaps in an hourly file therefore do not change its step of 3600 s.
    if (count > most) step = distance, most = count;
  }
  // Steps of 10800 s pass with 8 per day; steps of 18000 s do not fit a whole number of times, and
  // steps longer than a day cannot give daily extremes.
  if (step > kSecondsPerDay || kSecondsPerDay % step != 0) {
    Stop(source.path + ": its time steps of " + std::to_string(step) +
         " s do not divide a day; Hargreaves needs each day's minimum and maximum");
  }
  return step;
}

void PrepareHargreaves(const PetOptions& options, const RunFolderFacts& facts, std::ostream& log) {
  // Opened as an amount, which passes the rain units' check: the temperature's own
  // units are read and converted below.
  std::vector<RainSource> sources = OpenSources(options, "mm");
  std::vector<TemperatureStep> steps;
  std::int64_t perDay = 0;
  std::vector<std::string> unitTexts;
  for (std::size_t s = 0; s < sources.size(); ++s) {
    RainSource& source = sources[s];
    const std::string units = TemperatureUnits(source, options);
    unitTexts.push_back(units);
    const UnitConverter kelvin = UnitConverterOrStop(units, "K", source.path + ": " + source.variable);
    // Values come out in kelvin, which are positive, so the regridding's treatment
    // of negative rain leaves them alone.
    source.offset = source.offset * kelvin.factor + kelvin.offset;
    // With both parts multiplied by the factor, raw x scale + offset yields kelvin directly: for
    // degC the factor is 1 and the offset 273.15, so 20 becomes 293.15.
    source.scale = source.scale * kelvin.factor;
    // The sum over all files is what a complete day must hold: one hourly file gives 24, a daily
    // minimum file and a daily maximum file give 1 + 1 = 2.
    perDay += kSecondsPerDay / StepLength(source);
    for (std::size_t i = 0; i < source.stamps.size(); ++i) {
      steps.push_back({static_cast<int>(s), static_cast<int>(i), source.stamps[i]});
    }
  }
  std::stable_sort(steps.begin(), steps.end(),
                   [](const TemperatureStep& a, const TemperatureStep& b) { return a.stamp < b.stamp; });
  std::map<UtcSeconds, std::vector<TemperatureStep>> days;
  // Days are UTC days and are keyed by their first second, so the map also lists them in time
  // order.
  for (const TemperatureStep& step : steps) days[DayStart(step.stamp)].push_back(step);
  bool startGiven = false, endGiven = false;
  CivilDate start, end;
  DefaultToRainDays(facts, options, startGiven, start, endGiven, end);
  const std::string names = sources.size() == 1 ? sources.front().path : sources.front().path + " and the other files";
  UtcSeconds first = 0, last = -1;
  bool any = false;
  for (const auto& [day, daySteps] : days) {
    // Incomplete days do not set the period. An hourly file that begins on 1 July at 06 UTC has 18
    // values that day, so the run starts on 2 July.
    if (static_cast<std::int64_t>(daySteps.size()) != perDay) continue;
    if (!any) first = day;
    last = day;
    any = true;
  }
  // A day asked for replaces the found one even if it is incomplete; the loop below then stops and
  // names it.
  if (startGiven) first = DayStartOf(start);
  if (endGiven) last = DayStartOf(end);
  // With both days given, the loop below can tell which day is short, which is the more useful
  // message.
  if (!any && !(startGiven && endGiven)) {
    Stop(names + ": no UTC day holds all its " + std::to_string(perDay) + " temperatures");
  }
  // Checks every day in between too, because first and last alone do not show a gap.
  for (UtcSeconds day = first; day <= last; day += kSecondsPerDay) {
    const auto found = days.find(day);
    const std::size_t count = found == days.end() ? 0 : found->second.size();
    if (static_cast<std::int64_t>(count) != perDay) {
      Stop(names + ": " + FormatDate(DateOf(day)) + " has " + std::to_string(count) + " of its " +
           std::to_string(perDay) + " temperatures; Hargreaves needs each day's minimum and maximum");
    }
  }
  // Both ends count, so 1 to 3 July gives 2 + 1 = 3 days.
  const int dayCount = static_cast<int>((last - first) / kSecondsPerDay + 1);
  const RainRegrid regrid = PlanRainRegrid(sources.front(), facts.area, GridChoiceOf(options.grid));
  const RainStack& grid = regrid.grid;
  CheckAgainstRain(facts, grid, first, dayCount * 24, sources.front().path);
  for (std::size_t s = 0; s < sources.size(); ++s) {
    log << "Temperature file " << sources[s].path << ": " << sources[s].variable << " in " << unitTexts[s]
        << ", " << sources[s].width << " x " << sources[s].height << " points, " << sources[s].stamps.size()
        << " steps" << std::endl;
  }
  ReportGrid(log, grid, first, dayCount * 24);

  PetFileWriter writer;
  StartPetFile(writer, options.runFolder + "/" + kPetFile, {grid, first, "hargreaves", SourceText(sources)});
  const std::size_t cells = static_cast<std::size_t>(grid.columns) * grid.rows;
  std::vector<double> minimum(cells), maximum(cells), daily(cells), frame;
  std::vector<float> hour(cells);
  std::vector<SunPath> paths(static_cast<std::size_t>(grid.rows));
  RainFileCursor cursor;
  double largest = 0.0;
  for (UtcSeconds day = first; day <= last; day += kSecondsPerDay) {
    // Starting from the infinities, the day's first field sets both extremes, and nothing carries
    // over from the day before.
    std::fill(minimum.begin(), minimum.end(), std::numeric_limits<double>::infinity());
    std::fill(maximum.begin(), maximum.end(), -std::numeric_limits<double>::infinity());
    // The check above found every day of the period in the map, so the brackets add no empty
    // entry.
    for (const TemperatureStep& step : days[day]) {
      const RainSource& source = sources[static_cast<std::size_t>(step.source)];
      std::int64_t missing = 0;
      // Fields are brought to the output grid first and the extremes taken there. This serves
      // hourly files and separate minimum and maximum files alike, without knowing which is which.
      RegridRainStep(cursor, source, step.step, regrid, frame, missing);
      // Unlike in the product route, a gap is not written as 0 but stops the run.
      if (missing > 0) {
        Stop(source.path + ": " + source.variable + " has " + std::to_string(missing) +
             " values without data at " + FormatUtc(step.stamp) + " over the study area");
      }
      for (std::size_t i = 0; i < cells; ++i) {
        minimum[i] = std::min(minimum[i], frame[i]);
        maximum[i] = std::max(maximum[i], frame[i]);
      }
    }
    const CivilDate date = DateOf(day);
    const int dayOfYear = DayOfYear(date.year, date.month, date.day);
    for (int r = 0; r < grid.rows; ++r) {
      const double latitude = grid.northLatitude - (r + 0.5) * grid.cellSizeY;
      const double radiation = ExtraterrestrialRadiation(latitude, dayOfYear);
      // Radiation and sun path depend on latitude and day only, so one of each per row is enough;
      // the path is kept for the 24 hours below.
      paths[static_cast<std::size_t>(r)] = SunPathOf(latitude, dayOfYear);
      for (int c = 0; c < grid.columns; ++c) {
        const std::size_t i = static_cast<std::size_t>(r) * grid.columns + c;
        // Back from kelvin to the Celsius the equation expects. For example, 283.15 and 303.15 K
        // are 10 and 30 degrees; with a radiation of 40 MJ the day's total is about 6.3 mm.
        daily[i] = HargreavesEvapotranspiration(minimum[i] - 273.15, maximum[i] - 273.15, radiation);
        largest = std::max(largest, daily[i]);
      }
    }
    for (int h = 0; h < 24; ++h) {
      for (int r = 0; r < grid.rows; ++r) {
        for (int c = 0; c < grid.columns; ++c) {
          const std::size_t i = static_cast<std::size_t>(r) * grid.columns + c;
          const double longitude = grid.westLongitude + (c + 0.5) * grid.cellSizeX;
          // The share is the part of the day's total that falls in UTC hour h at this longitude.
          // An amount in mm over one hour equals a rate in mm h-1, so a share of 0.1 of 6 mm is
          // written as 0.6.
          hour[i] = static_cast<float>(daily[i] * HourSunShare(paths[static_cast<std::size_t>(r)], longitude, h));
        }
      }
      // Row 0 is the northernmost, as WritePetHour expects, and the loops over day and hour keep
      // the time order.
      WritePetHour(writer, hour.data());
    }
  }
  FinishPetFile(writer);
  // Rounded to three decimals first; FormatDegrees serves here merely to print the number.
  log << "Largest daily PET: " << FormatDegrees(std::round(largest * 1000.0) / 1000.0) << " mm" << std::endl;
  log << "Wrote " << writer.path << std::endl;
}

}  // namespace

// The run folder is read before any source is opened, so a folder that was not prepared is
// reported first.
void PreparePet(const PetOptions& options, std::ostream& log) {
  const RunFolderFacts facts = ReadRunFolder(options.runFolder);
  if (options.method == PetMethod::Product) {
    PrepareProduct(options, facts, log);
  } else {
    PrepareHargreaves(options, facts, log);
  }
}

}  // namespace runoff
