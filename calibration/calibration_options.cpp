/*
 * Turns the arguments of runoff_calibrate into a filled CalibrationOptions and supplies the
 * program's usage and help text. One pass over the arguments stores most values as they come, but
 * the operands, the list of values and the bounds stay text until the pass ends, because they can
 * only be checked or applied once the whole command line is known. A request for help or the
 * version leaves the pass early, before those final checks. Usage errors are raised while parsing,
 * so options that come back for a run have passed every check made here.
 */
#include "calibration_options.h"

#include "arguments.h"
#include "rain_blocks.h"

namespace runoff {

namespace {

// The default list with a blank after each comma, so that its line can be broken.
std::string DefaultValuesText() {
  std::string text;
  // A comma becomes a comma and a blank, other characters are copied: "a,b" gives "a, b". The
  // blanks serve the help text alone; ParseCalibrationOptions starts from the constant itself.
  for (const char* c = kDefaultCalibratedValues; *c != '\0'; ++c) text += *c == ',' ? std::string(", ") : std::string(1, *c);
  return text;
}

// Joined at run time, since the gauge options, the calibrated values and the algorithms are
// described by help functions of their own. Each of those pieces has to end with a line break,
// because the literal after it starts a new option. The default list comes from
// kDefaultCalibratedValues, but defaults such as the budget of 200 and the seed of 1 are plain
// text here and have to be kept in step with the settings by hand.
std::string CalibrationHelp() {
  return "Searches the values of RUN_FOLDER/param-event.dat that make the simulated\n"
         "discharge of one or more gauged cells fit their observed records best, simulating\n"
         "each candidate once for all gauges in this process on all cores with the results\n"
         "runoff_simulation would write.\n"
         "Writes RUN_FOLDER/output/calibration/, replacing an earlier calibration whole:\n"
         "param-event.dat with the best values (every other value kept as written),\n"
         "evaluations.csv (one line per simulation, written as each ends),\n"
         "convergence.png, the hydrographs of the best and of the starting values, and\n"
         "runoff_calibrate.run (the run, the options and the files of the calibration).\n"
         "\n"
         "Options:\n"
         "Observations and targets (the k-th observed file belongs to the k-th cell):\n"
         "  --observed FILE       observed discharge (repeatable: several gauges together),\n"
         "                        as discharge_hydrograph reads it: GRDC station files, USGS\n"
         "                        RDB files or CSV (hour, time stamp or date, and the\n"
         "                        value); hourly, sub-hourly (averaged into hours) or daily\n"
         "                        (against the simulated daily means)\n" +
         GaugeRecordOptionsHelp() +
         "  --cell COLUMN,ROW     a target cell: column from 1 at the west, row from 1 at\n"
         "                        the south (repeatable, in the order of the files)\n"
         "  --lonlat LON,LAT      a point (degrees), moved onto its river: the simulated\n"
         "                        cell with the largest flow accumulation within\n"
         "                        --gauge-search cells, or with --gauge-area KM2 after it\n"
         "                        the one whose upstream area is closest to KM2\n"
         "  --river N             the simulated cell of river N with the largest flow\n"
         "                        accumulation (default: of all rivers)\n"
         "  --gauge-weights W     area (default): the objective is the mean of the gauges'\n"
         "                        objectives weighted by their upstream areas; equal: the\n"
         "                        plain mean\n"
         "  --start YYYY-MM-DD    the run's first day (default: the date of the first\n"
         "                        block of input/rain.dat, else 2000-01-01)\n"
         "Search:\n"
         "  --parameters LIST     values to calibrate, comma-separated (default " +
         DefaultValuesText() + ")\n"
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
         "  --resume              go on from the evaluations.csv of an interrupted run\n"
         "                        of the same calibration: its simulations are taken\n"
         "                        back, not run again, and the result is that of an\n"
         "                        uninterrupted run\n"
         "Other options:\n"
         "  -h, --help            show this text\n"
         "  --version             show the version\n"
         "\n"
         "Exit status:\n"
         "  0   the calibration is written (also after --help and --version)\n"
         "  1   a stop before any simulation (a missing or unreadable observed file, a\n"
         "      unit that is unknown, a record with no value inside the run, a station\n"
         "      that cannot be placed, two observed files for one cell, a run folder\n"
         "      that cannot be read) or an output that cannot be written; the message\n"
         "      on standard error names it\n"
         "  2   a usage error: the message and the usage on standard error, nothing is\n"
         "      read or written\n"
         "\n"
         "Files:\n"
         "  RUN_FOLDER/param-event.dat, topoData/, input/rain.dat (or input/rain.nc\n"
         "  when rain.dat is not there; both: a usage error)\n"
         "                        the run, as runoff_simulation reads it (not changed)\n"
         "  RUN_FOLDER/output/calibration/param-event.dat\n"
         "                        the parameters with the best values\n"
         "  RUN_FOLDER/output/calibration/evaluations.csv\n"
         "                        every simulation: its values and its fit\n"
         "  RUN_FOLDER/output/calibration/convergence.png\n"
         "                        the objective of each simulation\n"
         "  RUN_FOLDER/output/calibration/hydrograph_COLUMN-ROW.png,\n"
         "  RUN_FOLDER/output/calibration/hydrograph_COLUMN-ROW_start.png\n"
         "                        the hydrographs of the best and of the starting values\n"
         "  RUN_FOLDER/output/calibration/runoff_calibrate.run\n"
         "                        the run, the options and the files of the calibration\n"
         "\n"
         "Examples:\n"
         "  $ runoff_calibrate --observed gauge.csv --lonlat 6.13,49.61 run\n"
         "  $ runoff_calibrate --observed q.csv --river 1 --budget 400 --objective nse run\n"
         "  $ runoff_calibrate --observed q.csv --split-sample 121 run\n"
         "  $ runoff_calibrate --observed a.csv --cell 40,61 --observed grdc.txt run\n";
}

}  // namespace

const ProgramText& CalibrationProgram() {
  // Static and declared before program, which is given the pointer from help.c_str(): the string
  // has to exist first and stay alive as long as that pointer may be used.
  static const std::string help = CalibrationHelp();
  static const ProgramText program{
      "runoff_calibrate", "Usage: runoff_calibrate [options] --observed FILE RUN_FOLDER\n",
      help.c_str()};
  return program;
}

CalibrationOptions ParseCalibrationOptions(CommandLine line) {
  CalibrationOptions options;
  // Stands when --parameters is not given; the option replaces the whole list rather than adding
  // to it, and the last one given wins.
  std::string list = kDefaultCalibratedValues;
  // Bounds wait here because they change entries of options.values, which is filled only after the
  // loop. So --bounds may come before the --parameters that names its value.
  std::vector<std::string> bounds, operands;
  Argument argument;
  while (NextArgument(line, argument)) {
    const std::string& name = argument.name;
    if (!IsOption(argument)) {
      // The loop goes on after an operand, so options behind RUN_FOLDER are still read; the number
      // of operands is checked once at the end.
      operands.push_back(argument.value);
    } else if (IsHelpOrVersion(name, options.request)) {
      // Returns before the checks below, so help needs neither a run folder nor an observed file.
      // The run folder and the values are still empty then, so a caller has to look at request
      // first. An error in an argument before --help is still reported, as the arguments are
      // handled in order.
      return options;
    } else if (TakeGaugeOption(line, argument, options.gauges)) {
    } else if (name == "--gauge-weights") {
      const std::string value = OptionValue(line, argument);
      // Only these two exact lower-case words are taken; "Area" or an empty value is a usage error
      // that quotes what was given.
      if (value == "area" || value == "equal") {
        options.weights = value == "area" ? GaugeWeights::Area : GaugeWeights::Equal;
      } else {
        FailUsage(name + " needs area or equal, not \"" + value + "\"");
      }
    } else if (name == "--start") {
      // Kept as the text given; the date is not interpreted here, and an unset start leaves the
      // default to the calibration.
      options.start = OptionValue(line, argument);
    } else if (name == "--parameters") {
      list = OptionValue(line, argument);
    } else if (name == "--bounds") {
      bounds.push_back(OptionValue(line, argument));
    } else if (name == "--objective") {
      options.objective = ParseObjective(OptionValue(line, argument));
    } else if (name == "--budget") {
      // The lower limit is 1 because the starting values count as a simulation of the budget.
      options.search.budget = ParseWholeNumber(name, OptionValue(line, argument), 1);
    } else if (name == "--algorithm") {
      ParseAlgorithms(OptionValue(line, argument), options.search);
    } else if (name == "--seed") {
      // The lower limit of 0 rules out negative numbers, so the cast to unsigned keeps the value.
      options.search.seed = static_cast<unsigned long>(ParseWholeNumber(name, OptionValue(line, argument), 0));
    } else if (name == "--split-sample") {
      // From 2 on, at least one hour lies before the split to calibrate on. The 0 that means no
      // split cannot be typed, only left as the default.
      options.splitHour = ParseWholeNumber(name, OptionValue(line, argument), 2);
    } else if (name == "--threads") {
      // The limit of 1 keeps 0, which stands for every core, as the unset default.
      options.threads = ParseWholeNumber(name, OptionValue(line, argument), 1);
    } else if (name == "--resume") {
      ExpectNoValue(argument);
      options.resume = true;
    } else {
      // Reached only when TakeGaugeOption has refused the argument too, so a new gauge option
      // needs no branch here.
      FailUsage("unknown option " + name);
    }
  }
  // Has to come before operands[0] is read, which would be out of range without an operand.
  ExpectOperands(operands, {"RUN_FOLDER"});
  options.runFolder = operands[0];
  // Needs the run folder set just above. The result is a message, empty when the choice of rain
  // file is clear; rain.dat and rain.nc together are the conflict the help describes.
  const std::string rainChoice = RainFileChoiceProblem(options.runFolder);
  if (!rainChoice.empty()) FailUsage(rainChoice);
  const std::size_t cells = options.gauges.cells.size(), files = options.gauges.observed.size();
  if (files == 0) FailUsage("--observed FILE is needed.");
  // Fewer cells than files are accepted, since the remaining records are placed by their stations:
  // one --cell with two --observed passes, two --cell with one --observed stops here.
  if (cells > files) {
    FailUsage("one target cell is calibrated per observed file: --cell, --lonlat and --river "
              "are given " + std::to_string(cells) + " times for " + std::to_string(files) +
              " --observed.");
  }
  // The values have to exist before the loop below can change their boxes; the bounds are then
  // applied in the order given.
  options.values = CalibratedValues(list);
  for (const std::string& text : bounds) ApplyBounds(options.values, text);
  return options;
}

}  // namespace runoff
