/*
 * Carries out the extraction of hourly discharge for chosen cells, either through a dialogue for
 * one cell or from command-line options for several. Both ways take the same path: the parameter
 * file, the cells, the opening of the result, a check of its length, then the writing. The
 * parameters come first because the limits of the study area and the expected number of frames are
 * both taken from them. With options, the words are parsed before the program changes into the
 * output folder, and the cells are held against the study area afterwards.
 */
#include "extract_command.h"

#include <cmath>
#include <iostream>

#include "arguments.h"
#include "discharge_extract.h"
#include "discharge_reader.h"
#include "model_geometry.h"
#include "output_folder.h"
#include "parameter_prefix.h"
#include "stage_lines.h"
#include "interruption.h"
#include "stop.h"

namespace runoff {

namespace {

// The name is also handed to ShowStage and HandleInterrupts. The help is written by hand beside
// the parser, so a change to an option in ParseExtractCommand has to be repeated here.
constexpr ProgramText kProgram{
    "discharge_extract",
    "Usage: discharge_extract [--csv FILE] --cell COLUMN,ROW... [RUN_FOLDER]\n"
    "  or:  discharge_extract [--csv FILE] --lonlat LON,LAT... [RUN_FOLDER]\n",
    R"(Writes the hourly discharge of grid cells from RUN_FOLDER/output/dischargeHourly.bin,
all cells in one pass over the file: each cell to RUN_FOLDER/output/COLUMN-ROW_discharge.dat
(one line "hour value" per hour, as the program writes without arguments), or all
of them to one table with --csv; at least one --cell or --lonlat is needed, in any
number and mix. The console is that of the dialogue without its questions.
Without arguments, started inside a run's output/ folder, it is the dialogue: it
asks for one cell's column and row.

  RUN_FOLDER          the run folder, holding param-event.dat and output/ (default:
                      the current folder)

Options:
  --cell COLUMN,ROW   the cell in column COLUMN (from 1 at the west) and row ROW
                      (from 1 at the south)
  --lonlat LON,LAT    the cell that holds the point at longitude LON and latitude
                      LAT in degrees (cells of 30 arc-seconds from the study area's
                      south-west corner, values 3 and 4 of param-event.dat)
  --csv FILE          write one table instead: the header "hour,COLUMN-ROW,...",
                      then the hour and a column per cell, in the order given (a
                      path from the folder where the program was started)
  -h, --help          show this text
  --version           show the version

When standard error is a terminal, the stages of the work are shown there.

Exit status:
  0   the series are written (also after --help and --version)
  1   a stop: a cell outside the study area (before anything is written),
      param-event.dat or the result cannot be read, or a file cannot be written;
      the message on standard error
  2   a usage error: the message and the usage on standard error, nothing is
      read or written

Files:
  RUN_FOLDER/param-event.dat
                      the study area and the duration of the run
  RUN_FOLDER/output/dischargeHourly.bin
                      the hourly discharge of the run
  RUN_FOLDER/output/COLUMN-ROW_discharge.dat
                      the series of a cell, without --csv
  FILE                with --csv: all the cells' series in one table

Examples:
  $ discharge_extract --cell 12,30 run
  $ discharge_extract --lonlat 6.13,49.61 --cell 12,30 --csv gauges.csv run
)"};

// The plain program: the start-up echo, the dialogue and one series file.
int ExtractByDialogue() {
  const ParameterPrefix prefix = ReadParameterPrefix(PrefixEcho::Extract);
  // The cell is asked for before the result is opened, so a missing result shows up after the
  // answers have been given.
  const CellChoice cell = AskForCell(prefix);
  DischargeStream discharge;
  if (!OpenDischargeResult(discharge)) Stop("Discharge data cannot open.");
  // A result with fewer than durationDays x 24 frames is refused before WriteSeries is reached,
  // not part way through a series.
  if (DischargeResultIsShort(discharge, prefix)) Stop("Discharge data is shorter than the run.");
  WriteSeries(discharge, prefix, cell);
  return 0;
}

// Turns a request into a cell numbered from 1, or stops. This cannot be done while parsing,
// because the study area is known only once the parameter file has been read.
CellChoice ChosenCell(const ParameterPrefix& prefix, const CellRequest& request) {
  CellChoice cell;
  if (request.byPoint) {
    // first is the longitude and second the latitude; cell is used only when the call gives true.
    if (!CellAtPoint(prefix, request.first, request.second, cell)) {
      char area[160];
      // The far edges are the south-west corner plus the extent in degrees. With cells of 30
      // arc-seconds, 120 to a degree, 240 columns from longitude 6 are shown as "6 to 8". %g keeps
      // six significant digits, so the limits in the message may be rounded.
      std::snprintf(area, sizeof area, "longitude %g to %g, latitude %g to %g",
                    prefix.areaSouthWestLongitude,
                    prefix.areaSouthWestLongitude + prefix.areaColumns / kCellsPerDegree,
                    prefix.areaSouthWestLatitude,
                    prefix.areaSouthWestLatitude + prefix.areaRows / kCellsPerDegree);
      Stop("--lonlat " + request.text + " lies outside the study area (" + area + ").");
    }
    return cell;
  }
  cell.columnNumber = static_cast<int>(request.first);
  cell.rowNumber = static_cast<int>(request.second);
  // Both ends belong to the area: with 240 columns, 1 and 240 pass while 0 and 241 stop.
  if (cell.columnNumber < 1 || cell.columnNumber > prefix.areaColumns || cell.rowNumber < 1 ||
      cell.rowNumber > prefix.areaRows) {
    Stop("--cell " + request.text + " lies outside the study area (columns 1 to " +
         std::to_string(prefix.areaColumns) + ", rows 1 to " + std::to_string(prefix.areaRows) +
         ").");
  }
  return cell;
}

int ExtractByOptions(const ExtractCommand& command) {
  const bool stages = StandardErrorIsTerminal();
  // Has to come before EnterOutputFolder, which changes the working folder: "gauges.csv" would
  // otherwise end up in the run's output folder instead of where the program was started.
  const std::string tablePath = PathFromHere(command.tablePath);
  EnterOutputFolder(command.runFolder);
  const ParameterPrefix prefix = ReadParameterPrefix(PrefixEcho::Extract);
  std::vector<CellChoice> cells;
  // All requests are resolved before the result is opened, so one cell outside the area stops the
  // program before a series is written, even if the cells ahead of it were good.
  for (const CellRequest& request : command.cells) cells.push_back(ChosenCell(prefix, request));
  // A loop of its own, so that a refused cell leaves none of these lines on the console.
  for (const CellChoice& cell : cells) {
    std::cout << "Column number : " << cell.columnNumber << " Row number : " << cell.rowNumber
              << std::endl;
  }
  DischargeStream discharge;
  if (!OpenDischargeResult(discharge)) StopWithoutResult(command.runFolder);
  if (DischargeResultIsShort(discharge, prefix)) Stop("Discharge data is shorter than the run.");
  ShowStage(stages, kProgram.name,
            "reading " + std::to_string(prefix.Max_time_counter) + " hours for " +
                std::to_string(cells.size()) + (cells.size() == 1 ? " cell" : " cells"));
  if (command.tablePath.empty()) {
    WriteSeriesOfCells(discharge, prefix, cells);
  } else {
    WriteSeriesTable(discharge, prefix, cells, tablePath);
  }
  ShowStage(stages, kProgram.name, "done");
  return 0;
}

}  // namespace

// Gathers the cells in the order given, --cell and --lonlat mixed, which becomes the column order
// of the table. A cell named twice is kept twice.
ExtractCommand ParseExtractCommand(int argc, const char* const* argv) {
  CommandLine line = MakeCommandLine(argc, argv);
  ExtractCommand command;
  int folders = 0;
  Argument argument;
  while (NextArgument(line, argument)) {
    if (TakeCommonArgument(argument, command.runFolder, folders, command.request)) {
      // Help and version return at once: later words are not looked at, and the test for a missing
      // cell below is not reached, so --help works alone.
      if (command.request != Request::Run) return command;
    } else if (argument.name == "--cell") {
      CellRequest cell;
      cell.text = OptionValue(line, argument);
      const WholePair pair = ParseWholePair(argument.name, cell.text);
      cell.first = pair.first;
      cell.second = pair.second;
      command.cells.push_back(cell);
    } else if (argument.name == "--lonlat") {
      CellRequest cell;
      cell.byPoint = true;
      cell.text = OptionValue(line, argument);
      const RealPair pair = ParseRealPair(argument.name, cell.text);
      cell.first = pair.first;
      cell.second = pair.second;
      command.cells.push_back(cell);
    } else if (argument.name == "--csv") {
      // An empty tablePath means "not given". The test for a repeat therefore relies on the
      // refusal of an empty name just below.
      if (!command.tablePath.empty()) FailUsage("--csv given twice");
      command.tablePath = OptionValue(line, argument);
      if (command.tablePath.empty()) FailUsage("--csv needs a file name");
    } else {
      FailUsage("unknown option " + argument.name);
    }
  }
  if (command.cells.empty()) FailUsage("no cell: give --cell COLUMN,ROW or --lonlat LON,LAT");
  return command;
}

int RunExtractProgram(int argc, const char* const* argv) {
  if (argc <= 1) {
    HandleInterrupts(kProgram.name);  // the word on standard error, off the console
    return RunUntilStop(std::cout, ExtractByDialogue);
  }
  // Parsing happens inside the callable, so that a UsageError is thrown under RunOptionMode and
  // not ahead of it.
  return RunOptionMode(kProgram, [&] {
    const ExtractCommand command = ParseExtractCommand(argc, argv);
    if (command.request != Request::Run) return ShowRequest(kProgram, command.request);
    return ExtractByOptions(command);
  });
}

}  // namespace runoff
