#include "hydrograph_options.h"

#include <algorithm>

namespace runoff {

const ProgramText kHydrographProgram{
    "discharge_hydrograph", "Usage: discharge_hydrograph [options] RUN_FOLDER\n",
    R"(
The hourly discharge of cells of a finished run against observed discharge: the
basin above each cell (cells, area, rain, outflow, runoff coefficient), the fit
(NSE, KGE, PBIAS, RMSE, peaks) and a picture per cell. The report goes to standard
output. Without a cell option, the cell is the simulated cell with the largest flow
accumulation.

  RUN_FOLDER            a run folder after runoff_simulation

Options:
Cells (repeatable, in order):
  --cell COLUMN,ROW     column from 1 at the west, row from 1 at the south
  --lonlat LON,LAT      the cell holding the point (degrees)
  --river N             the simulated cell of river N with the largest flow
                        accumulation
Per cell, in the order of the cells (the k-th belongs to the k-th cell):
  --observed FILE       observed discharge, CSV with a header line: hour (1 = the
                        run's first hour) or 'YYYY-MM-DD HH:MM' (end of the hour),
                        then m3/s; empty, NaN and negative values are missing
  --png FILE            the picture (default RUN_FOLDER/output/
                        hydrograph_COLUMN-ROW.png)
  --csv FILE            hour, end of the hour, upstream mean rain (mm/h),
                        simulated and observed discharge (m3/s)
Other options:
  --observed-column NAME  the discharge column of the observed files (default:
                        the second)
  --start YYYY-MM-DD    the run's first day (default: the date of the first
                        block of input/rain.dat, else 2000-01-01)
  --json                print {"cells": [...]} instead of the report
  -h, --help            show this text
  --version             show the version

Exit status:
  0   the report and the pictures are written (also after --help and --version)
  1   a stop: a cell outside the study area or without results, an observed
      file that cannot be read, a result shorter than the run, or an output that
      cannot be written; the message on standard error
  2   a usage error: the message and the usage on standard error, nothing is
      read or written

Files:
  RUN_FOLDER/param-event.dat, topoData/, input/rain.dat
                        the run's area, rivers and rain
  RUN_FOLDER/output/dischargeHourly.bin
                        the hourly discharge of the run
  RUN_FOLDER/output/hydrograph_COLUMN-ROW.png
                        the picture of a cell, without --png

Examples:
  $ discharge_hydrograph run
  $ discharge_hydrograph --lonlat 6.13,49.61 --observed gauge.csv --csv fit.csv run
  $ discharge_hydrograph --river 1 --river 2 --json run
)"};

HydrographOptions ParseHydrographOptions(CommandLine line) {
  HydrographOptions options;
  std::vector<std::string> operands;
  Argument argument;
  while (NextArgument(line, argument)) {
    const std::string& name = argument.name;
    if (!IsOption(argument)) {
      operands.push_back(argument.value);
    } else if (IsHelpOrVersion(name, options.request)) {
      return options;
    } else if (name == "--json") {
      ExpectNoValue(argument);
      options.json = true;
    } else if (name == "--cell") {
      const WholePair pair = ParseWholePair(name, OptionValue(line, argument));
      CellRequest request{CellPick::Cell};
      request.column = pair.first;
      request.row = pair.second;
      options.cells.push_back(request);
    } else if (name == "--lonlat") {
      const RealPair pair = ParseRealPair(name, OptionValue(line, argument));
      CellRequest request{CellPick::LonLat};
      request.longitude = pair.first;
      request.latitude = pair.second;
      options.cells.push_back(request);
    } else if (name == "--river") {
      CellRequest request{CellPick::River};
      request.river = ParseInteger(name, OptionValue(line, argument));
      options.cells.push_back(request);
    } else if (name == "--observed") {
      options.observed.push_back(OptionValue(line, argument));
    } else if (name == "--observed-column") {
      options.observedColumn = NonEmptyValue(line, argument, "a column name");
    } else if (name == "--png") {
      options.pictures.push_back(OptionValue(line, argument));
    } else if (name == "--csv") {
      options.tables.push_back(OptionValue(line, argument));
    } else if (name == "--start") {
      options.start = OptionValue(line, argument);
    } else {
      FailUsage("unknown option " + name);
    }
  }
  ExpectOperands(operands, {"RUN_FOLDER"});
  options.runFolder = operands[0];
  const std::size_t cells = std::max<std::size_t>(options.cells.size(), 1);
  auto perCell = [&](const std::vector<std::string>& values, const char* option) {
    if (values.size() > cells) {
      FailUsage(std::string(option) + " is given " + std::to_string(values.size()) + " times for " +
                std::to_string(cells) + " cell(s).");
    }
  };
  perCell(options.observed, "--observed");
  perCell(options.pictures, "--png");
  perCell(options.tables, "--csv");
  return options;
}

}  // namespace runoff
