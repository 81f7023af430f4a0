/*
 * Turns the arguments of prepare_pet into a PetOptions and holds the program's help text. One pass
 * over the command line sorts operands from options and stores each value as it comes. What
 * depends on several arguments, such as the number of operands, the options a method allows and
 * the order of the two days, is checked after the pass, because options may stand in any order. No
 * input file is opened here.
 */
#include "pet_command_line.h"

#include <tuple>

namespace runoff {

// The defaults and refusals told in this text are written by hand and must change together with
// ParsePetArguments and the initial values of PetOptions, for example the default method product.
const ProgramText kPetProgram{
    "prepare_pet", "Usage: prepare_pet [options] FILE... RUN_FOLDER\n",
    R"(Writes RUN_FOLDER/input/pet.nc, the hourly potential evapotranspiration of the
run in mm h-1 (CF-NetCDF 4, one variable pet with its grid and time axis), from
the files as the agencies ship them: a potential evapotranspiration or potential
evaporation product (--method product, the default), or the Hargreaves equation
from 2 m temperature (--method hargreaves). Units, time steps and grids are read
from the files. When the run folder has rain (input/rain.dat), the PET must lie
on the rain grid and cover the rain's days. It prints what it read and wrote on
standard output.

  FILE         one or more files, in any order, on one grid: CF-NetCDF 3 or 4
               (ERA5 and ERA5-Land as the CDS ships them), GRIB 1 or 2
  RUN_FOLDER   a run folder with a param-event.dat (as prepare_basin writes it)

Product: the variable is read as prepare_rain reads rain (units by UDUNITS-2,
such as m, mm, "mm day-1", "kg m-2 s-1"; the CF time axis; de-accumulation and
spreading; regridding). ECMWF's fields (ERA5 and ERA5-Land pev and e, known by
their name, GRIB_shortName or long_name) count evaporation as negative: their
sign is turned, and their positive values (condensation) are written as 0 with
a note. A negative value of any other product stops the program.

Hargreaves: FAO-56 eq. 52 from each UTC day's minimum and maximum of the 2 m
temperature (ERA5 t2m hourly, or daily files of the minimum and the maximum),
with the extraterrestrial radiation of the day from latitude and day of year
(eqs. 21-25); the day's total is spread over its hours in proportion to the
sine of the sun's elevation above the horizon (evenly in polar night).

Options:
  --method product|hargreaves
                        how the PET is found (default product)
  --variable NAME       the variable (NetCDF) or GRIB element to read (default:
                        the only variable over time and two horizontal
                        dimensions)
  --units UNIT          the units of the values (UDUNITS-2 text), instead of the
                        file's: an amount per step or a rate of water for
                        product, a temperature (K, degC) for hargreaves
  --deaccumulate daily  product: amounts accumulated from 00 UTC through each
                        day (ERA5-Land's hourly pev): take differences
  --disaggregate uniform
                        product: spread each step longer than an hour (days)
                        evenly over its hours
  --grid source|study|DEGREES
                        the PET grid, as prepare_rain's --grid (default: the
                        files' own points over the study area)
  --start YYYY-MM-DD    the run's first day (default: the rain's, else the
                        first day the files cover completely)
  --end YYYY-MM-DD      the run's last day
  -h, --help            show this text
  --version             show the version

Exit status:
  0   pet.nc is written (also after --help and --version)
  1   an input cannot be read or used (no time axis, unknown units or calendar,
      no such variable, a negative PET, a gap, mixed grids, a study area the
      files do not cover, another grid or period than the run's rain), or the
      output cannot be written; the message on standard error names the file
      and what was found, and nothing is written
  2   a usage error: the message and the usage on standard error, nothing is
      read or written

Files:
  RUN_FOLDER/param-event.dat
                        read for the study area and the rain grid
  RUN_FOLDER/input/rain.dat
                        read for the rain's first day, when it exists
  RUN_FOLDER/input/pet.nc
                        written: pet (time, lat, lon) in mm h-1, rows from the
                        north, each hour stamped at its end with its bounds

Examples:
  $ prepare_pet era5-pev-2021-07.nc run
  $ prepare_pet --deaccumulate daily era5-land-pev-2021-07.nc run
  $ prepare_pet --method hargreaves era5-t2m-2021-07.nc run
  $ prepare_pet --method hargreaves tmin-2021.nc tmax-2021.nc run
)"};

// Returns either a request for help or version, with the other fields as far as they were read, or
// a complete run with at least one file and a run folder.
PetOptions ParsePetArguments(CommandLine line) {
  PetOptions options;
  std::vector<std::string> operands;
  bool stepsGiven = false;
  Argument argument;
  while (NextArgument(line, argument)) {
    if (!IsOption(argument)) {
      // Which operand is the run folder is known only at the end of the line, so all are collected
      // first.
      operands.push_back(argument.value);
    } else if (IsHelpOrVersion(argument.name, options.request)) {
      // Returns before the checks below, so help needs no operands and later arguments are not
      // looked at.
      return options;
    } else if (argument.name == "--method") {
      const std::string value = OptionValue(line, argument);
      if (value == "product") {
        options.method = PetMethod::Product;
      } else if (value == "hargreaves") {
        options.method = PetMethod::Hargreaves;
      } else {
        FailUsage("--method takes product or hargreaves, not \"" + value + "\"");
      }
    } else if (argument.name == "--start") {
      options.start = DateValue(line, argument);
      // The flag, not the date, tells later code that a first day was asked for.
      options.startGiven = true;
    } else if (argument.name == "--end") {
      options.end = DateValue(line, argument);
      options.endGiven = true;
    } else if (argument.name == "--variable" || argument.name == "--units") {
      const std::string value = OptionValue(line, argument);
      // An empty text in PetOptions means that the file decides, so an empty value given here
      // would pass unnoticed as the default.
      if (value.empty()) FailUsage(argument.name + " needs a value");
      (argument.name == "--variable" ? options.variable : options.units) = value;
    } else if (TakeRainStepOption(line, argument, options.steps)) {
      // Only remembered here, since --method hargreaves may still follow on the line.
      stepsGiven = true;
      // The option reader shared with rain also accepts forecast, which has to be refused here.
      if (options.steps.accumulation == RainAccumulation::Forecast) {
        FailUsage("--deaccumulate forecast is not taken by prepare_pet; use --deaccumulate daily");
      }
    } else if (TakeGridOption(line, argument, options.grid)) {
    } else {
      FailUsage("unknown option " + argument.name);
    }
  }
  // Two is the least number, not the exact one: further operands are further files.
  if (operands.size() < 2) ExpectOperands(operands, {"FILE", "RUN_FOLDER"});
  if (stepsGiven && options.method == PetMethod::Hargreaves) {
    FailUsage("--deaccumulate and --disaggregate belong to --method product");
  }
  // The ties compare year, then month, then day, so 2021-07-31 comes before 2021-08-01 although 31
  // is larger than 1. Equal dates pass and give a run of one day. With one date missing there is
  // nothing to compare.
  if (options.startGiven && options.endGiven &&
      std::tie(options.end.year, options.end.month, options.end.day) <
          std::tie(options.start.year, options.start.month, options.start.day)) {
    FailUsage("--end " + FormatDate(options.end) + " is before --start " + FormatDate(options.start));
  }
  // The operands "a.nc b.nc run" give the paths a.nc and b.nc and the run folder run. Taking end()
  // - 1 relies on the operand check above.
  options.paths.assign(operands.begin(), operands.end() - 1);
  options.runFolder = operands.back();
  return options;
}

}  // namespace runoff
