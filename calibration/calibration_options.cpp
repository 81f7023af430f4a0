#include "calibration_options.h"

#include "arguments.h"

namespace runoff {

namespace {

std::string CalibrationHelp() {
  return "Searches the values of RUN_FOLDER/param-event.dat that make the simulated hourly\n"
         "discharge of a cell fit an observed series best, simulating each candidate in\n"
         "this process on all cores with the results runoff_simulation would write.\n"
         "Writes RUN_FOLDER/calibration/: param-event.dat with the best values (every\n"
         "other value kept as written), evaluations.csv (one line per simulation),\n"
         "convergence.png and the hydrographs of the best and of the starting values.\n"
         "\n"
         "Options:\n"
         "Observations and target:\n"
         "  --observed FILE       observed discharge, CSV as discharge_hydrograph reads it:\n"
         "                        a header line, then hour (1 = the run's first hour) or\n"
         "                        'YYYY-MM-DD HH:MM' (end of the hour), and m3/s\n"
         "  --observed-column NAME  the discharge column (default: the second)\n"
         "  --cell COLUMN,ROW     the target cell: column from 1 at the west, row from 1 at\n"
         "                        the south\n"
         "  --lonlat LON,LAT      the cell holding the point (degrees)\n"
         "  --river N             the simulated cell of river N with the largest flow\n"
         "                        accumulation (default: of all rivers)\n"
         "  --start YYYY-MM-DD    the run's first day (default: the date of the first\n"
         "                        block of input/rain.dat, else 2000-01-01)\n"
         "Search:\n"
         "  --parameters LIST     values to calibrate, comma-separated (default\n"
         "                        " + std::string(kDefaultCalibratedValues) + ")\n"
         "  --bounds NAME=LOW:HIGH  the box of one value (repeatable); defaults:\n" +
         CalibratedValuesHelp() +
         "  --objective NAME      kge (default), nse or nse-log\n"
         "  --budget N            simulations, the starting values included (default 200)\n"
         "  --algorithm A         GLOBAL,LOCAL (default GN_CRS2_LM,LN_BOBYQA), GLOBAL or\n"
         "                        LOCAL, of NLopt's derivative-free methods:\n" +
         AlgorithmsHelp() +
         "  --seed S              seed of the global method (default 1): the same seed\n"
         "                        repeats a calibration exactly\n"
         "  --split-sample HOUR   calibrate on the hours before HOUR and report the fit\n"
         "                        from HOUR on as well (validation)\n"
         "  --threads N           cores for each simulation (default: all)\n"
         "Other options:\n"
         "  -h, --help            show this text\n"
         "  --version             show the version\n"
         "\n"
         "Exit status:\n"
         "  0   the calibration is written (also after --help and --version)\n"
         "  1   a stop before any simulation (a missing or unreadable observed file,\n"
         "      observations outside the run, a run folder that cannot be read) or an\n"
         "      output that cannot be written; the message on standard error names it\n"
         "  2   a usage error: the message and the usage on standard error, nothing is\n"
         "      read or written\n"
         "\n"
         "Files:\n"
         "  RUN_FOLDER/param-event.dat, topoData/, input/rain.dat\n"
         "                        the run, as runoff_simulation reads it (not changed)\n"
         "  RUN_FOLDER/calibration/param-event.dat\n"
         "                        the parameters with the best values\n"
         "  RUN_FOLDER/calibration/evaluations.csv\n"
         "                        every simulation: its values and its fit\n"
         "  RUN_FOLDER/calibration/convergence.png\n"
         "                        the objective of each simulation\n"
         "  RUN_FOLDER/calibration/hydrograph_COLUMN-ROW.png, hydrograph_COLUMN-ROW_start.png\n"
         "                        the hydrographs of the best and of the starting values\n"
         "\n"
         "Examples:\n"
         "  $ runoff_calibrate --observed gauge.csv --lonlat 6.13,49.61 run\n"
         "  $ runoff_calibrate --observed gauge.csv --river 1 --budget 400 \\\n"
         "        --objective nse --split-sample 121 run\n";
}

}  // namespace

const ProgramText& CalibrationProgram() {
  static const std::string help = CalibrationHelp();
  static const ProgramText program{
      "runoff_calibrate", "Usage: runoff_calibrate [options] --observed FILE RUN_FOLDER\n",
      help.c_str()};
  return program;
}

CalibrationOptions ParseCalibrationOptions(CommandLine line) {
  CalibrationOptions options;
  std::string list = kDefaultCalibratedValues;
  std::vector<std::string> bounds, operands;
  int cells = 0;
  bool observedGiven = false;
  Argument argument;
  while (NextArgument(line, argument)) {
    const std::string& name = argument.name;
    if (!IsOption(argument)) {
      operands.push_back(argument.value);
    } else if (IsHelpOrVersion(name, options.request)) {
      return options;
    } else if (name == "--cell") {
      const WholePair pair = ParseWholePair(name, OptionValue(line, argument));
      options.cell = CellRequest{CellPick::Cell};
      options.cell.column = pair.first;
      options.cell.row = pair.second;
      ++cells;
    } else if (name == "--lonlat") {
      const RealPair pair = ParseRealPair(name, OptionValue(line, argument));
      options.cell = CellRequest{CellPick::LonLat};
      options.cell.longitude = pair.first;
      options.cell.latitude = pair.second;
      ++cells;
    } else if (name == "--river") {
      options.cell = CellRequest{CellPick::River};
      options.cell.river = ParseInteger(name, OptionValue(line, argument));
      ++cells;
    } else if (name == "--observed") {
      if (observedGiven) FailUsage("--observed is given twice; one target cell is calibrated.");
      options.observed = OptionValue(line, argument);
      observedGiven = true;
    } else if (name == "--observed-column") {
      options.observedColumn = NonEmptyValue(line, argument, "a column name");
    } else if (name == "--start") {
      options.start = OptionValue(line, argument);
    } else if (name == "--parameters") {
      list = OptionValue(line, argument);
    } else if (name == "--bounds") {
      bounds.push_back(OptionValue(line, argument));
    } else if (name == "--objective") {
      options.objective = ParseObjective(OptionValue(line, argument));
    } else if (name == "--budget") {
      options.search.budget = ParseWholeNumber(name, OptionValue(line, argument), 1);
    } else if (name == "--algorithm") {
      ParseAlgorithms(OptionValue(line, argument), options.search);
    } else if (name == "--seed") {
      options.search.seed = static_cast<unsigned long>(ParseWholeNumber(name, OptionValue(line, argument), 0));
    } else if (name == "--split-sample") {
      options.splitHour = ParseWholeNumber(name, OptionValue(line, argument), 2);
    } else if (name == "--threads") {
      options.threads = ParseWholeNumber(name, OptionValue(line, argument), 1);
    } else {
      FailUsage("unknown option " + name);
    }
  }
  ExpectOperands(operands, {"RUN_FOLDER"});
  options.runFolder = operands[0];
  if (cells > 1) {
    FailUsage("one target cell is calibrated: --cell, --lonlat and --river are given " +
              std::to_string(cells) + " times.");
  }
  if (!observedGiven) FailUsage("--observed FILE is needed.");
  options.values = CalibratedValues(list);
  for (const std::string& text : bounds) ApplyBounds(options.values, text);
  return options;
}

}  // namespace runoff
