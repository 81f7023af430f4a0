/*
 * Turns the arguments of prepare_basin, prepare_rain and make_storm into option structs and holds
 * the texts their help prints. Each parser runs in two phases: a loop over the arguments fills the
 * struct and gathers the operands, then checks that concern several arguments run once everything
 * is known, because options may come in any order. Operand paths are copied into the struct last,
 * so a returned struct with a run request has passed every check. Help or version requests leave
 * the loop at once and skip the second phase. Anything unusable ends in FailUsage, which does not
 * return.
 */
#include "command_line.h"

#include <cmath>
#include <filesystem>
#include <tuple>

namespace runoff {

// The help is a raw string that ends at the first closing parenthesis directly followed by a
// double quote, so quoted words inside are fine but that pair of characters must not appear in the
// text. Defaults such as 100 for --min-cells are typed in by hand and must be changed together
// with BasinOptions. The extern declaration in command_line.h gives this constant external
// linkage; without it a namespace-level const would be local to this source file.
const ProgramText kBasinProgram{
    "prepare_basin", "Usage: prepare_basin [options] DEM RUN_FOLDER\n",
    R"(Prepares a run folder for runoff_simulation from a digital elevation model: fills
its depressions (or breaches them), drains its flats, derives D8 flow directions,
accumulations and basins, and writes the rasters of RUN_FOLDER/topoData/, the
parameters RUN_FOLDER/param-event.dat and empty RUN_FOLDER/input/ and
RUN_FOLDER/output/ folders. It prints what it found and each stage with its time
on standard output.

  DEM          a raster that GDAL can open (GeoTIFF, ...) in geographic WGS 84
               coordinates with 30 arc-second cells, north up (any other grid
               with --resample); band 1 is read, its no-data value marks cells
               outside the study area
  RUN_FOLDER   created when missing; an existing param-event.dat keeps its
               values 5 to 22 (rain grid, duration, model parameters)

Options:
  --min-cells N         smallest basin, in cells, that goes into the river list
                        (default 100; with --outlet every outlet's basin is
                        listed)
  --outlet LON,LAT      list only the basin above this point (a gauge), in
                        degrees; repeat for more basins, river 1 being the first;
                        cells outside them get river number -1 and
                        topoData/edgeCells.dat tells which basins reach the
                        grid's edge or no data (and may be cut off)
  --snap CELLS          move each outlet to the cell of largest accumulation
                        within CELLS cells (default 0)
  --breach              breach depressions by least-cost channels before
                        filling what remains
  --breach-length N     longest breach channel in cells (default 50)
  --sinks FILE          a raster of the same grid as DEM whose cells other than
                        0 and no data are real sinks: kept as they are, outlets
  --stream-cells N      cells of accumulation from which a cell is a stream in
                        streams.gpkg (default the channel threshold, value 21 of
                        param-event.dat)
  --geotiff             also write GeoTIFF copies of the four rasters
                        (topoData/modDem.tif, flowDir.tif, flowAcc.tif,
                        riverNum.tif)
  --resample            warp a DEM of another projection or cell size to the 30"
                        WGS 84 grid (average of the cells within each cell)
  --directions FILE     take the D8 directions from FILE, a raster of the same
                        grid as DEM, instead of deriving them (needs --codes)
  --codes system|esri   the code convention of FILE: system = 1 north, then
                        clockwise to 8 north-west; esri = 1 east, 2 south-east,
                        4 south, 8 south-west, 16 west, 32 north-west, 64 north,
                        128 north-east; 0 = an outlet in both
  --land-cover RASTER   a land-cover class raster (ESA WorldCover, CORINE Land
                        Cover, any projection and cell size): the majority
                        class of each cell takes its values of --parameter-table
                        into topoData/parameters.nc
  --parameter-table CSV
                        the classes of --land-cover: a header "class" and the
                        names of the parameters set (slopeManning,
                        channelManning, hydraulicConductivity, soilDepth,
                        capillaryDepth, conductivityExponent), a row per class
  --soil RASTER         a soil texture class raster, with --soil-table
  --soil-table CSV      the classes of --soil, laid out as --parameter-table
  --sand RASTER, --clay RASTER
                        sand and clay in percent by mass: hydraulicConductivity
                        and conductivityExponent by Cosby et al. (1984)
  --parameter-map NAME=RASTER
                        a ready map of the parameter NAME (one of the names
                        above), the mean of its cells within each cell; repeat
                        for more; it replaces what the tables set for NAME
  -h, --help            show this text
  --version             show the version

Exit status:
  0   the run folder is written (also after --help and --version)
  1   an input cannot be read or used, or an output cannot be written; the
      message on standard error names it
  2   a usage error: the message and the usage on standard error, nothing is
      read or written

Files:
  RUN_FOLDER/topoData/modDem.bin, flowDir.bin, flowAcc.bin, riverNum.bin
                        the conditioned elevations, D8 directions, accumulations
                        and river numbers, rows from the south
  RUN_FOLDER/topoData/riverNumList.dat
                        the rivers that the simulator routes
  RUN_FOLDER/topoData/streams.gpkg, basins.gpkg
                        the stream reaches and basin outlines for a GIS
  RUN_FOLDER/topoData/edgeCells.dat
                        with --outlet: the basins that touch the grid's edge
  RUN_FOLDER/topoData/parameters.nc
                        with the map options: per cell the parameters they set
                        (NetCDF-4, double precision, rows from the south)
  RUN_FOLDER/param-event.dat
                        the study area and default parameters (written anew, or
                        the existing values 5 to 22 kept)

Examples:
  $ prepare_basin dem.tif run
  $ prepare_basin --breach --outlet 6.13,49.61 --snap 3 dem.tif run
  $ prepare_basin --directions d8.tif --codes esri --geotiff dem.tif run
  $ prepare_basin --land-cover lc.tif --parameter-table lc.csv dem.tif run
)"};

// The choices and defaults named here are repeated in ParseRainArguments and RainOptions (zero for
// --missing, dat for --rain-format), so a new choice needs an edit in both places. The cell size
// written as 30" does not end the raw string, since no closing parenthesis stands before the
// quote.
const ProgramText kRainProgram{
    "prepare_rain", "Usage: prepare_rain [options] RAIN_STACK... RUN_FOLDER\n",
    R"(Writes RUN_FOLDER/input/rain.dat, the hourly rain of the run in mm/h, from rain
files as the agencies ship them, and sets the rain grid (values 5 to 10) and the
duration in days (value 11) of RUN_FOLDER/param-event.dat, keeping its other
values. Units, time steps and grids are read from the files. It prints what it
read and wrote, with the rain written over the study area (its depth, volume
and largest hourly amount), on standard output, and the hours whose missing
values it wrote as 0 on standard error.

  RAIN_STACK   one or more rain files, in any order, on one grid. CF-NetCDF 3
               or 4 (ERA5 and ERA5-Land, IMERG, CHIRPS, radar composites): the
               variable, its units, _FillValue and missing_value, packing
               (scale_factor, add_offset), the latitude/longitude or projected
               coordinates and the time axis (with time_bnds where present)
               come from the file. GRIB 1 or 2: the element's units and valid
               times from GDAL's GRIB driver, in GRIB2 its product definition.
               ODIM_H5 radar composites (ACRR or RATE, the projection from
               projdef). A GeoTIFF stack (any raster GDAL opens): its bands at
               their valid times where they carry them (a gdal_translate copy
               of NetCDF or GRIB), a day's file of one band (CHIRPS's
               chirps-v2.0.YYYY.MM.DD.tif, mm/day), else one band per hour of
               whole days from --start; in its band units or else mm/h. No-data
               and negative values are written as 0.
  RUN_FOLDER   a run folder with a param-event.dat (as prepare_basin writes it)

Time: without time bounds a sub-daily stamp marks the end of its interval (ERA5;
the start in IMERG, or as --stamp says) and a daily stamp the calendar day it
names (CHIRPS). Steps shorter than an hour are averaged over complete hours. The run covers the whole UTC days the
files cover completely (or --start to --end); other hours are left out with a
note. A gap, a repeated hour or files on different grids stop the program.

Options:
  --variable NAME       the variable (NetCDF) or GRIB element to read (default:
                        the one precipitation variable by its standard_name,
                        else the only variable over time and two horizontal
                        dimensions)
  --units UNIT          the units of the values (UDUNITS-2 text such as mm/h,
                        "kg m-2 s-1", m or mm), instead of the file's; amounts
                        are per time step
  --deaccumulate daily  the values are amounts accumulated from 00 UTC through
                        each day (ERA5-Land's hourly tp): take differences
  --deaccumulate forecast
                        the values are amounts accumulated from the forecast's
                        start through each step, never reset (the tp of
                        ensemble forecasts): each step's amount is its
                        difference to the step before, the first step's its own
                        value; steps longer than an hour need --disaggregate
                        uniform
  --deaccumulate none   the values are the amounts of their own steps even
                        where they rise like a running total (a storm that grows
                        through its only day of data)
  --disaggregate uniform
                        spread each step longer than an hour (days, 3 hours)
                        evenly over its hours
  --missing zero|refuse
                        missing and negative values are written as 0 and
                        their hours over the study area listed on standard
                        error (zero, the default), or stop the program there
                        (refuse)
  --stamp start|end     a sub-daily stamp without time bounds marks the start
                        or the end of its interval (default: the product's
                        convention, IMERG's the start, else the end)
  --grid source|study|DEGREES
                        the rain grid: source = the files' own points over the
                        study area and one point around it (the default for
                        latitude/longitude files; a GeoTIFF stack is taken
                        whole unless --grid is given); study = the study area's
                        30" cells (the default for projected files); DEGREES =
                        that spacing; study and DEGREES take each point's
                        area-weighted mean of the source cells
  --start YYYY-MM-DD    the run's first day; for a GeoTIFF stack without band
                        times the date of its first band (default 2000-01-01);
                        a stack whose band times begin elsewhere is refused
  --end YYYY-MM-DD      the run's last day
  --rain-format dat|nc  dat (the default) writes input/rain.dat; nc writes
                        input/rain.nc instead, CF-NetCDF 4: rain(time, lat, lon)
                        in mm h-1, the same floats, a chunk per hour, deflated;
                        the simulator reads it when rain.dat is not there. The
                        other file of an earlier run is removed
  -h, --help            show this text
  --version             show the version

Exit status:
  0   rain.dat (or rain.nc) and param-event.dat are written (also after --help
      and --version)
  1   an input cannot be read or used (no time axis, unknown units or calendar,
      no such variable, a negative amount after de-accumulation, running
      totals without --deaccumulate, a gap, samples of the rain, mixed grids, a
      study area the files do not cover), or an output cannot be
      written; the message on standard error names the file and what was found,
      and the run folder keeps its earlier files
  2   a usage error: the message and the usage on standard error, nothing is
      read or written

Files:
  RUN_FOLDER/param-event.dat
                        read for the study area; values 5 to 11 rewritten
  RUN_FOLDER/input/rain.dat
                        the hourly rain of the grid points, one block per hour,
                        each headed by its date and hour (UTC)
  RUN_FOLDER/input/rain.nc
                        the same hours with --rain-format nc

Examples:
  $ prepare_rain rain.tif run
  $ prepare_rain --start 2021-07-13 radar-july.tif run
  $ prepare_rain era5-2021-07.nc run
  $ prepare_rain --deaccumulate daily era5-land-2021-07.nc run
  $ prepare_rain --deaccumulate forecast --disaggregate uniform ens-tp.nc run
  $ prepare_rain --variable precipitation 3B-HHR.MS.MRG.3IMERG.2021071*.nc4 run
  $ prepare_rain --disaggregate uniform chirps-v2.0.2021.days_p05.nc run
  $ prepare_rain --grid 0.01 radar-composite.nc run
  $ prepare_rain --rain-format nc --grid study era5-2021-07.nc run
)"};

// The limits in this text (at least 2 days, spacing 0.001 to 5) are enforced in
// ParseStormArguments, and the defaults 2 and 0.05 come from StormOptions; keep the three in step.
const ProgramText kStormProgram{
    "make_storm", "Usage: make_storm [options] RUN_FOLDER RAIN_STACK\n",
    R"(Writes a synthetic storm over the study area of RUN_FOLDER/param-event.dat as a
GeoTIFF rain stack (one band per hour, mm/h) for prepare_rain: a slow rain cell
that crosses the area from west to east on day 1 and ends early on day 2. It
prints the size and the peak of the stack on standard output.

  RUN_FOLDER   a run folder with a param-event.dat (as prepare_basin writes it)
  RAIN_STACK   the GeoTIFF to write (replaced when it exists)

Options:
  --days N              days of the stack, at least 2 (default 2)
  --spacing DEGREES     spacing of the rain grid, 0.001 to 5 (default 0.05)
  -h, --help            show this text
  --version             show the version

Exit status:
  0   the stack is written (also after --help and --version)
  1   param-event.dat cannot be read or used, or the stack cannot be written;
      the message on standard error names it
  2   a usage error: the message and the usage on standard error, nothing is
      read or written

Files:
  RUN_FOLDER/param-event.dat
                        read for the study area
  RAIN_STACK            written, a band per hour

Examples:
  $ make_storm run storm.tif && prepare_rain storm.tif run
  $ make_storm --days 3 --spacing 0.1 run storm.tif
)"};

namespace {

// Operands in the wrong order are told apart by what stands at their paths (nothing
// is read): a run folder holds a parameter file, a raster or rain stack is a file.
bool IsRunFolder(const std::string& path) {
  // The overloads with an error code report failure as false instead of throwing, so a path that
  // is missing or cannot be examined simply does not count as a run folder.
  std::error_code error;
  // Both conditions are needed: a plain directory without param-event.dat is not taken for a run
  // folder, and the order checks of the parsers let it pass.
  return std::filesystem::is_directory(path, error) &&
         std::filesystem::exists(std::filesystem::path(path) / "param-event.dat", error);
}
// True only for an existing regular file, reached through a symbolic link or directly. A path that
// does not exist yet gives false, which lets output operands that are still to be created pass the
// order checks.
bool IsFile(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

// The pair's own message would not say which number is which.
OutletPoint ParseOutlet(const std::string& text) {
  // Built before parsing because two places below use it: text that is not a pair of numbers, and
  // a latitude out of range.
  const std::string refusal =
      "--outlet needs LON,LAT in degrees, such as 6.13,49.61, not \"" + text + "\"";
  // Declared outside the try block so that the numbers are still in scope for the range check
  // after it.
  RealPair pair;
  try {
    // Only UsageError is caught, so any other exception passes through unchanged.
    pair = ParseRealPair("--outlet", text);
  } catch (const UsageError&) {
    FailUsage(refusal);
  }
  // The second number is the latitude: 6.13,49.61 passes, 6.13,95 is refused because 95 exceeds
  // 90. The range is written as a negated conjunction so that a NaN, for which every comparison is
  // false, is refused too.
  if (!(pair.second >= -90 && pair.second <= 90)) FailUsage(refusal);
  OutletPoint point;
  point.longitude = pair.first;
  point.latitude = pair.second;
  return point;
}

// Tries one argument as a parameter-map option. True means it was recognised and stored, with line
// moved past any value that stood as a separate word; false means that neither line nor maps was
// touched, so the caller can go on to report an unknown option. Unusable values throw instead of
// returning false.
bool TakeParameterMapOption(CommandLine& line, const Argument& argument, ParameterMapRequest& maps) {
  const std::string& name = argument.name;
  // The six options that take a plain file name differ only in the field they fill, so a pointer
  // to that field lets them share the duplicate check and the reading of the value. Null means the
  // name is none of the six.
  std::string* path = name == "--land-cover"        ? &maps.landCoverPath
                      : name == "--parameter-table" ? &maps.landCoverTable
                      : name == "--soil"            ? &maps.soilPath
                      : name == "--soil-table"      ? &maps.soilTable
                      : name == "--sand"            ? &maps.sandPath
                      : name == "--clay"            ? &maps.clayPath
                                                    : nullptr;
  if (path != nullptr) {
    // A non-empty field is the only record that the option was given before, so an empty value
    // must not be stored here: a second use would then go unnoticed.
    if (!path->empty()) FailUsage(name + " is given twice");
    *path = NonEmptyValue(line, argument, "a file name");
    return true;
  }
  // --parameter-map is handled apart from the six because it may be repeated, once for each
  // parameter.
  if (name != "--parameter-map") return false;
  const std::string value = OptionValue(line, argument);
  // The first equals sign splits the value, so the file name may contain more of them. For
  // soilDepth=depth.tif it is at position 9: the name is the 9 characters before it and the path
  // starts at position 10.
  const std::size_t equals = value.find('=');
  const std::string parameter = value.substr(0, equals);
  // The test for a missing equals sign must come first, since npos + 1 wraps round to 0. The
  // second test refuses an empty path: soilDepth= has its sign at 9 and a length of 10. A negative
  // index means that the name is not a known parameter, which also covers an empty name.
  if (equals == std::string::npos || equals + 1 == value.size() || MapParameterIndex(parameter) < 0) {
    FailUsage("--parameter-map needs NAME=RASTER, NAME one of slopeManning, channelManning, "
              "hydraulicConductivity, soilDepth, capillaryDepth, conductivityExponent, not \"" + value + "\"");
  }
  // Two maps for one parameter would leave open which of them counts, so a repeat is refused.
  // Different parameters are kept in the order of the command line.
  for (const auto& ready : maps.readyMaps) {
    if (ready.first == parameter) FailUsage("--parameter-map " + parameter + " is given twice");
  }
  maps.readyMaps.emplace_back(parameter, value.substr(equals + 1));
  return true;
}

// Checks that options which only work in pairs were given together. It has to run after the whole
// command line is read, as the partner may come later.
void CheckParameterMapOptions(const ParameterMapRequest& maps) {
  // Each pair is listed in both directions so that the message can name the option given and the
  // one missing: --soil alone matches the third row and gives "--soil needs --soil-table". The
  // reference members point into maps without copying, so the rows must not outlive this call.
  const struct {
    const std::string& given;
    const std::string& needed;
    const char* option;
    const char* other;
  } pairs[] = {{maps.landCoverPath, maps.landCoverTable, "--land-cover", "--parameter-table"},
               {maps.landCoverTable, maps.landCoverPath, "--parameter-table", "--land-cover"},
               {maps.soilPath, maps.soilTable, "--soil", "--soil-table"},
               {maps.soilTable, maps.soilPath, "--soil-table", "--soil"},
               {maps.sandPath, maps.clayPath, "--sand", "--clay"},
               {maps.clayPath, maps.sandPath, "--clay", "--sand"}};
  // The rows are tested in order and the first failure throws, so one message appears even when
  // several partners are missing. A pair with neither option given passes.
  for (const auto& pair : pairs) {
    if (!pair.given.empty() && pair.needed.empty()) {
      FailUsage(std::string(pair.option) + " needs " + pair.other + ", which is missing");
    }
  }
}

}  // namespace

// Parses the command line of prepare_basin. For options that take one number or file name outside
// the map options, a repeat overwrites the earlier value; --outlet collects its values instead.
BasinOptions ParseBasinArguments(CommandLine line) {
  BasinOptions options;
  // These three flags are needed because the fields have usable defaults that cannot show whether
  // the option was given. For example, --snap 0 without --outlet is still refused, although
  // snapCells is 0 either way.
  bool codesGiven = false;
  bool snapGiven = false;
  bool breachLengthGiven = false;
  std::vector<std::string> operands;
  Argument argument;
  // One pass takes one argument; the helpers that fetch a value receive line as well, because in
  // the form "--name value" the value is the next word and must not come round again as an
  // operand.
  while (NextArgument(line, argument)) {
    const std::string& name = argument.name;
    if (!IsOption(argument)) {
      operands.push_back(argument.value);
    } else if (IsHelpOrVersion(name, options.request)) {
      // Returns before the operand checks, so a request for help works without DEM and RUN_FOLDER.
      // Arguments after it are not looked at, while a bad one before it has already thrown.
      return options;
    } else if (name == "--min-cells") {
      // The last argument is the smallest number accepted: 1 here, 0 for --snap and 2 for --days
      // of make_storm.
      options.minCells = ParseWholeNumber(name, OptionValue(line, argument), 1);
    } else if (name == "--directions") {
      options.directionsPath = NonEmptyValue(line, argument, "a file name");
    } else if (name == "--codes") {
      const std::string codes = OptionValue(line, argument);
      if (codes == "system") {
        options.codes = DirectionCodes::System;
      } else if (codes == "esri") {
        options.codes = DirectionCodes::Esri;
      } else {
        FailUsage("--codes takes system or esri, not \"" + codes + "\"");
      }
      codesGiven = true;
    } else if (name == "--outlet") {
      // Outlets are appended in the order given, and this order matters: river 1 belongs to the
      // first --outlet.
      options.outlets.push_back(ParseOutlet(OptionValue(line, argument)));
    } else if (name == "--snap") {
      options.snapCells = ParseWholeNumber(name, OptionValue(line, argument), 0);
      snapGiven = true;
    } else if (name == "--breach") {
      // --breach is a plain switch, so a form such as --breach=yes is refused rather than having
      // its value ignored.
      ExpectNoValue(argument);
      options.breach = true;
    } else if (name == "--breach-length") {
      options.breachLength = ParseWholeNumber(name, OptionValue(line, argument), 1);
      breachLengthGiven = true;
    } else if (name == "--sinks") {
      options.sinksPath = NonEmptyValue(line, argument, "a file name");
    } else if (name == "--stream-cells") {
      // The minimum of 1 keeps 0 free as the mark for "not given", which stands for the channel
      // threshold.
      options.streamCells = ParseWholeNumber(name, OptionValue(line, argument), 1);
    } else if (name == "--geotiff") {
      ExpectNoValue(argument);
      options.geotiff = true;
    } else if (name == "--resample") {
      ExpectNoValue(argument);
      // The condition itself does the work, so the empty branch is intentional. It has to stand
      // before the final else, or the map options would be reported as unknown.
      options.resample = true;
    } else if (TakeParameterMapOption(line, argument, options.maps)) {
    } else {
      FailUsage("unknown option " + name);
    }
  }
  // Must come before the operands are indexed below, as it refuses a command line that does not
  // have exactly these two.
  ExpectOperands(operands, {"DEM", "RUN_FOLDER"});
  if (snapGiven && options.outlets.empty()) FailUsage("--snap belongs to --outlet, which is missing");
  if (breachLengthGiven && !options.breach) {
    FailUsage("--breach-length belongs to --breach, which is missing");
  }
  // A direction raster cannot be read without its convention: code 1 means north in system but
  // east in esri. The default in BasinOptions is therefore not used silently.
  if (!options.directionsPath.empty() && !codesGiven) {
    FailUsage("--directions needs --codes system or --codes esri to name its code convention");
  }
  // The reverse case: a convention without a raster to apply it to would have no effect, so it is
  // refused.
  if (options.directionsPath.empty() && codesGiven) {
    FailUsage("--codes belongs to --directions, which is missing");
  }
  // Catches swapped operands, as in "prepare_basin run dem.tif" where run already holds a
  // param-event.dat.
  if (IsRunFolder(operands[0])) {
    FailUsage("DEM " + operands[0] + " is a run folder; the order is DEM RUN_FOLDER");
  }
  CheckParameterMapOptions(options.maps);
  options.demPath = operands[0];
  options.runFolder = operands[1];
  return options;
}

// Parses the command line of prepare_rain, which differs from the other two in taking any number
// of rain files before the run folder. The step and grid options are left to their own Take
// functions, which work as conditions with empty branches in the chain below.
RainOptions ParseRainArguments(CommandLine line) {
  RainOptions options;
  std::vector<std::string> operands;
  Argument argument;
  while (NextArgument(line, argument)) {
    if (!IsOption(argument)) {
      operands.push_back(argument.value);
    } else if (IsHelpOrVersion(argument.name, options.request)) {
      return options;
    } else if (argument.name == "--start") {
      options.start = DateValue(line, argument);
      // The flag is kept beside the date because a CivilDate has no value here that stands for
      // "not given"; the comparison of the two dates below depends on it.
      options.startGiven = true;
    } else if (argument.name == "--end") {
      options.end = DateValue(line, argument);
      options.endGiven = true;
    } else if (argument.name == "--variable" || argument.name == "--units") {
      const std::string value = OptionValue(line, argument);
      // An empty text in these fields means "take it from the file", so an empty value given by
      // the user would be silently lost if it were let through.
      if (value.empty()) FailUsage(argument.name + " needs a value");
      (argument.name == "--variable" ? options.variable : options.units) = value;
    } else if (TakeRainStepOption(line, argument, options.steps)) {
    } else if (argument.name == "--stamp") {
      const std::string value = OptionValue(line, argument);
      if (value != "start" && value != "end") FailUsage("--stamp takes start or end, not \"" + value + "\"");
      // Without --stamp the field stays at StampChoice::File, a third state that cannot be chosen
      // by name.
      options.stamp = value == "start" ? StampChoice::Start : StampChoice::End;
    } else if (argument.name == "--missing") {
      const std::string value = OptionValue(line, argument);
      if (value != "zero" && value != "refuse") FailUsage("--missing takes zero or refuse, not \"" + value + "\"");
      options.missing = value == "zero" ? MissingRain::Zero : MissingRain::Refuse;
    } else if (TakeGridOption(line, argument, options.grid)) {
    } else if (argument.name == "--rain-format") {
      const std::string value = OptionValue(line, argument);
      if (value != "dat" && value != "nc") FailUsage("--rain-format needs dat or nc, not \"" + value + "\"");
      // Refused while parsing, before any rain is processed, when the program was built without
      // netCDF. The choice dat needs no library and is accepted in every build.
      if (value == "nc" && !RainNcBuilt()) {
        FailUsage("--rain-format nc needs the netCDF library, which this build does not have");
      }
      // Assigned for both choices, so that a later --rain-format dat undoes an earlier nc.
      options.netcdfRain = value == "nc";
    } else {
      FailUsage("unknown option " + argument.name);
    }
  }
  // Called only when there are too few operands, since its two names would not fit a longer list
  // of rain files. From here on there are at least two operands, so the first and the last are
  // different ones.
  if (operands.size() < 2) ExpectOperands(operands, {"RAIN_STACK", "RUN_FOLDER"});
  // The tuples compare year, then month, then day: 2021-08-01 is not before 2021-07-31, because
  // month 8 against 7 decides before the days are looked at. Equal dates pass and give a run of
  // one day. With only one date given there is nothing to compare.
  if (options.startGiven && options.endGiven &&
      std::tie(options.end.year, options.end.month, options.end.day) <
          std::tie(options.start.year, options.start.month, options.start.day)) {
    FailUsage("--end " + FormatDate(options.end) + " is before --start " + FormatDate(options.start));
  }
  // Only the two ends of the list are examined, which is enough to notice a run folder put first
  // or left out after the rain files.
  if (IsFile(operands.back()) || IsRunFolder(operands.front())) {
    // Both conditions can hold, as in "prepare_rain run rain.tif"; the message then speaks of the
    // last operand, the file standing where the folder belongs.
    const bool file = IsFile(operands.back());
    FailUsage((file ? "RUN_FOLDER " + operands.back() + " is a file, not a folder"
                    : "RAIN_STACK " + operands.front() + " is a run folder") +
              "; the order is RAIN_STACK... RUN_FOLDER");
  }
  // Everything but the last operand is rain: a.nc b.nc run gives the paths a.nc and b.nc and the
  // folder run.
  options.rainPaths.assign(operands.begin(), operands.end() - 1);
  options.runFolder = operands.back();
  return options;
}

// Parses the command line of make_storm. The run folder comes first here, the reverse of
// prepare_rain, because the stack is the output; the order checks at the end are therefore
// reversed as well.
StormOptions ParseStormArguments(CommandLine line) {
  StormOptions options;
  std::vector<std::string> operands;
  Argument argument;
  while (NextArgument(line, argument)) {
    if (!IsOption(argument)) {
      operands.push_back(argument.value);
    } else if (IsHelpOrVersion(argument.name, options.request)) {
      return options;
    } else if (argument.name == "--days") {
      options.days = ParseWholeNumber(argument.name, OptionValue(line, argument), 2);
    } else if (argument.name == "--spacing") {
      const std::string text = OptionValue(line, argument);
      const double spacing = ParseReal(argument.name, text);
      // The negated range also refuses a NaN. Both limits are allowed, and the message quotes the
      // text as typed rather than the parsed number.
      if (!(spacing >= 0.001 && spacing <= 5.0)) {
        FailUsage("--spacing needs degrees from 0.001 to 5, not \"" + text + "\"");
      }
      options.spacing = spacing;
    } else {
      FailUsage("unknown option " + argument.name);
    }
  }
  ExpectOperands(operands, {"RUN_FOLDER", "RAIN_STACK"});
  // A run folder that does not exist passes this check, which only looks for operands that are
  // clearly swapped.
  if (IsFile(operands[0])) {
    FailUsage("RUN_FOLDER " + operands[0] + " is a file, not a folder; the order is RUN_FOLDER RAIN_STACK");
  }
  // An existing regular file is accepted here, since the stack may be replaced, and so is a path
  // where nothing stands yet.
  if (IsRunFolder(operands[1])) {
    FailUsage("RAIN_STACK " + operands[1] + " is a run folder; the order is RUN_FOLDER RAIN_STACK");
  }
  options.runFolder = operands[0];
  options.stackPath = operands[1];
  return options;
}

}  // namespace runoff
