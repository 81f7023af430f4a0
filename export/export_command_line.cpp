/*
 * Turns the words of the command line into one ExportOptions and holds the help text that goes
 * with them. ParseExportArguments takes the arguments one by one from the parser in arguments.h,
 * stores option values as they come and keeps the operands aside until the end. A request for help
 * or the version ends the reading early and travels back in the options, and main looks at it
 * before any export starts.
 */
#include "export_command_line.h"

#include <string_view>
#include <vector>

namespace runoff {

// The raw string is shown as it stands, line breaks and indentation included. It repeats facts
// that live in code, such as the deflate range passed in ParseExportArguments and the default of 1
// in ExportOptions, so a change there needs one here too.
const ProgramText kExportProgram{
    "discharge_export", "Usage: discharge_export [options] RUN_FOLDER\n",
    R"(Writes the results of a finished run of runoff_simulation in forms that GIS and
analysis tools open directly, into RUN_FOLDER/output/ (or DIR), replacing earlier
exports (each written under a temporary name and renamed when complete), and
prints the files it wrote on standard output.

  RUN_FOLDER   the folder that holds param-event.dat and output/ with the three
               result files of the run

Options:
  --start YYYY-MM-DD   first day of the run (default: the date of the first hour
                       block of input/rain.dat, else 2000-01-01)
  --deflate N          deflate level 0 (none) to 9 of the NetCDF variables
                       (default 1)
  --output DIR         write into DIR instead of RUN_FOLDER/output (created when
                       missing)
  -h, --help           show this text
  --version            show the version

Exit status:
  0   every export is written (also after --help and --version)
  1   a stop: a result file that is missing or shorter than the run, or an
      export that cannot be written (no file is left under its name); the
      message on standard error names the file
  2   a usage error: the message and the usage on standard error, nothing is
      read or written

Files:
  RUN_FOLDER/param-event.dat, output/dischargeHourly.bin, dischargeDaily.bin,
  dischargeHourlyMaxInDay.bin
                       the run and its results, read
  discharge.nc         CF-1.8 NetCDF-4: hourly discharge, daily mean and daily
                       maximum, with lat/lon cell centres and time axes
  discharge_peak.tif   cloud-optimised GeoTIFF of each cell's largest hourly
                       discharge (m3/s)
  discharge_peak_hour.tif
                       the hour (from 1) at which that peak first occurs
  dischargeHourly.vrt, dischargeDaily.vrt, dischargeHourlyMaxInDay.vrt
                       GDAL virtual rasters over the raw result files, one band
                       per hour or day (no copy of the data)
  discharge_export.run the run the files came from (its parameters and the
                       lengths and times of its results, which the files also
                       hold as run_identity or RUN_IDENTITY) and their names

Examples:
  $ discharge_export run
  $ discharge_export --start 2021-07-13 --deflate 4 --output gis run
)"};

ExportOptions ParseExportArguments(int argc, const char* const* argv) {
  ExportOptions options;
  options.commandLine = CommandText(argc, argv);
  CommandLine line = MakeCommandLine(argc, argv);
  std::vector<std::string> operands;
  Argument argument;
  while (NextArgument(line, argument)) {
    // A reference into argument, so it names the current argument only until the next NextArgument
    // call.
    const std::string& name = argument.name;
    if (!IsOption(argument)) {
      operands.push_back(argument.value);
    } else if (IsHelpOrVersion(name, options.request)) {
      // Returns before ExpectOperands, so help and version need no RUN_FOLDER.
      return options;
    } else if (name == "--start") {
      // The flag travels with the date, so a given 2000-01-01 can be told from no --start at all.
      options.start = DateValue(line, argument);
      options.startGiven = true;
    } else if (name == "--deflate") {
      options.deflateLevel = ParseWholeNumber(name, OptionValue(line, argument), 0, 9);
    } else if (name == "--output") {
      // An empty outputFolder already means RUN_FOLDER/output, hence the demand for a value that
      // is not empty.
      options.outputFolder = NonEmptyValue(line, argument, "a folder");
    } else {
      FailUsage("unknown option " + name);
    }
  }
  // Must come before operands[0], which is valid only once the list is known to hold the one
  // operand named here.
  ExpectOperands(operands, {"RUN_FOLDER"});
  options.runFolder = operands[0];
  return options;
}

}  // namespace runoff
