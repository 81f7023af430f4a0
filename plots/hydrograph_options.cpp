/*
 * Turns the command line of discharge_hydrograph into a HydrographOptions and holds the help text
 * and the program record that go with it. One loop takes the arguments in order: plain words are
 * set aside as operands, cell and record options are handed to TakeGaugeOption, and the others
 * fill their fields directly. Checks that need the whole line, namely the single run folder and
 * the number of pictures and tables, come after the loop. Paths and the start date leave here as
 * the text that was given.
 */
#include "hydrograph_options.h"

#include <algorithm>

namespace runoff {

namespace {

// Joined at program start, because the middle part comes from GaugeRecordOptionsHelp. The literal
// after that call begins directly with the --start line, so the inserted text has to end its own
// last line.
const std::string kHydrographHelp = R"(
The hourly discharge of cells of a finished run against observed discharge: the
basin above each cell (cells, area, rain, outflow, runoff coefficient), the fit
(NSE, KGE, PBIAS, RMSE, peaks) and a picture per cell. The report goes to standard
output. Without a cell option, the cell is the simulated cell with the largest flow
accumulation, or the one an observed file places by its station.

  RUN_FOLDER            a run folder after runoff_simulation

Options:
Cells (repeatable, in order):
  --cell COLUMN,ROW     column from 1 at the west, row from 1 at the south
  --lonlat LON,LAT      a point (degrees), moved onto its river: the simulated
                        cell with the largest flow accumulation within
                        --gauge-search cells, or with --gauge-area KM2 after it
                        the one whose upstream area is closest to KM2
  --river N             the simulated cell of river N with the largest flow
                        accumulation
Per cell, in the order of the cells (the k-th belongs to the k-th cell):
  --observed FILE       observed discharge, told from the content: a GRDC station
                        file, a USGS RDB file, or a CSV with a header line, then
                        hour (1 = the run's first hour), 'YYYY-MM-DD HH:MM' (end
                        of the hour; also ISO 8601 with T, Z or +hh:mm, or
                        DD.MM.YYYY, or date and time in two fields) or a date
                        alone (daily means), and the value (',', ';' or a tab
                        between fields, decimal commas with ';' and tabs);
                        hourly records are compared by
                        hour, shorter steps averaged into complete hours, daily
                        means against the simulated daily means; missing values
                        are skipped; files beyond the cells are placed by their
                        station (GRDC)
  --png FILE            the picture (default RUN_FOLDER/output/
                        hydrograph_COLUMN-ROW.png)
  --csv FILE            hour, end of the hour, upstream mean rain (mm/h),
                        simulated and observed discharge (m3/s)
Other options:
)" + GaugeRecordOptionsHelp() + R"(  --start YYYY-MM-DD    the run's first day (default: the date of the first
                        block of input/rain.dat, else 2000-01-01)
  --json                print {"cells": [...]} instead of the report
  -h, --help            show this text
  --version             show the version

Exit status:
  0   the report and the pictures are written (also after --help and --version)
  1   a stop: a cell outside the study area or without results, an observed
      file that cannot be read or placed, a unit that is unknown, a record with
      no value inside the run, two observed files for one cell, a result shorter
      than the run, or an output that cannot be written; the message on standard
      error
  2   a usage error: the message and the usage on standard error, nothing is
      read or written

Files:
  RUN_FOLDER/param-event.dat, topoData/, input/rain.dat
                        the run's area, rivers and rain
  RUN_FOLDER/output/dischargeHourly.bin
                        the hourly discharge of the run
  RUN_FOLDER/output/hydrograph_COLUMN-ROW.png
                        the picture of a cell, without --png
  discharge_hydrograph.run
                        beside the pictures and tables: their run and names;
                        those of another run that it lists are removed

Examples:
  $ discharge_hydrograph run
  $ discharge_hydrograph --lonlat 6.13,49.61 --observed q.csv --csv fit.csv run
  $ discharge_hydrograph --river 1 --river 2 --json run
  $ discharge_hydrograph --observed 6731100_Q_Day.Cmd.txt run
        (a GRDC daily record, the gauge placed by the station's area)
  $ discharge_hydrograph --cell 86,30 --observed 01646500_iv.rdb run
)";

}  // namespace

// Reads kHydrographHelp while it is being initialised itself, so that string has to stay above it:
// objects of one source file are initialised in the order in which they are written.
const ProgramText kHydrographProgram{
    "discharge_hydrograph", "Usage: discharge_hydrograph [options] RUN_FOLDER\n",
    kHydrographHelp.c_str()};

// The line is passed on to OptionValue and TakeGaugeOption so that they can take the word after an
// option as its value. In "--png a.png run" the word a.png is used up that way and only run
// becomes an operand.
HydrographOptions ParseHydrographOptions(CommandLine line) {
  HydrographOptions options;
  std::vector<std::string> operands;
  Argument argument;
  while (NextArgument(line, argument)) {
    const std::string& name = argument.name;
    if (!IsOption(argument)) {
      operands.push_back(argument.value);
    } else if (IsHelpOrVersion(name, options.request)) {
      // Leaves before the operand and count checks, so --help works without a run folder.
      // Arguments before it have already been handled, so an unknown option in front of it is
      // still a usage error.
      return options;
    } else if (name == "--json") {
      ExpectNoValue(argument);
      options.json = true;
    } else if (TakeGaugeOption(line, argument, options.gauges)) {
    } else if (name == "--png") {
      // Appended rather than overwritten, since the position in the list ties a picture to its
      // gauge. Gauge options never get this far: the condition above stores them itself, which is
      // why its branch is empty.
      options.pictures.push_back(OptionValue(line, argument));
    } else if (name == "--csv") {
      options.tables.push_back(OptionValue(line, argument));
    } else if (name == "--start") {
      options.start = OptionValue(line, argument);
    } else {
      FailUsage("unknown option " + name);
    }
  }
  // Has to come before operands[0] is read, which needs exactly one operand to be there.
  ExpectOperands(operands, {"RUN_FOLDER"});
  options.runFolder = operands[0];
  // Cells and records pair up by position, so the longer list sets the number of gauges: two
  // --cell and three --observed give 3. The 1 stands for the default cell, so a single --png is
  // accepted when neither is given.
  const std::size_t cells =
      std::max<std::size_t>({options.gauges.cells.size(), options.gauges.observed.size(), 1});
  auto perCell = [&](const std::vector<std::string>& values, const char* option) {
    // Only a surplus is an error. With 2 gauges, three --png fail, while one or none passes and
    // the remaining gauges are left to the defaults.
    if (values.size() > cells) {
      FailUsage(std::string(option) + " is given " + std::to_string(values.size()) + " times for " +
                std::to_string(cells) + " cell(s).");
    }
  };
  perCell(options.pictures, "--png");
  perCell(options.tables, "--csv");
  return options;
}

}  // namespace runoff
