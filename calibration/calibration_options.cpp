#include "calibration_options.h"

#include "stop.h"
#include "tool_options.h"

namespace runoff {

std::string CalibrationHelp() {
  return "Usage: runoff_calibrate [options] --observed FILE RUN_FOLDER\n"
         "\n"
         "Searches the values of RUN_FOLDER/param-event.dat that make the simulated hourly\n"
         "discharge of a cell fit an observed series best, simulating each candidate in\n"
         "this process on all cores with the results runoff_simulation would write.\n"
         "Writes RUN_FOLDER/calibration/: param-event.dat with the best values (every\n"
         "other value kept as written), evaluations.csv (one line per simulation),\n"
         "convergence.png and the hydrographs of the best and of the starting values.\n"
         "\n"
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
         "  --help                this text\n"
         "  --version             the version\n"
         "\n"
         "Errors go to standard error with status 1: bad options, a missing observed file\n"
         "and observations outside the run stop before any simulation.\n";
}

CalibrationOptions ParseCalibrationOptions(const std::vector<std::string>& words) {
  CalibrationOptions options;
  ToolWords common;
  std::string list = kDefaultCalibratedValues;
  std::vector<std::string> bounds;
  int cells = 0;
  bool observedGiven = false;
  for (std::size_t at = 0; at < words.size(); ++at) {
    const std::string& word = words[at];
    if (word == "--cell") {
      options.cell = CellRequest{CellPick::Cell};
      OptionIntPair(word, OptionValue(words, at), options.cell.column, options.cell.row);
      ++cells;
    } else if (word == "--lonlat") {
      options.cell = CellRequest{CellPick::LonLat};
      OptionDoublePair(word, OptionValue(words, at), options.cell.longitude, options.cell.latitude);
      ++cells;
    } else if (word == "--river") {
      options.cell = CellRequest{CellPick::River};
      options.cell.river = OptionInt(word, OptionValue(words, at));
      ++cells;
    } else if (word == "--observed") {
      if (observedGiven) Stop("--observed is given twice; one target cell is calibrated.");
      options.observed = OptionValue(words, at);
      observedGiven = true;
    } else if (word == "--observed-column") {
      options.observedColumn = OptionValue(words, at);
      if (options.observedColumn.empty()) Stop("--observed-column: the name is empty.");
    } else if (word == "--parameters") {
      list = OptionValue(words, at);
    } else if (word == "--bounds") {
      bounds.push_back(OptionValue(words, at));
    } else if (word == "--objective") {
      options.objective = ParseObjective(OptionValue(words, at));
    } else if (word == "--budget") {
      options.search.budget = OptionInt(word, OptionValue(words, at));
      if (options.search.budget < 1) Stop("--budget: at least 1 simulation is needed.");
    } else if (word == "--algorithm") {
      ParseAlgorithms(OptionValue(words, at), options.search);
    } else if (word == "--seed") {
      const int seed = OptionInt(word, OptionValue(words, at));
      if (seed < 0) Stop("--seed: a number from 0 is expected.");
      options.search.seed = static_cast<unsigned long>(seed);
    } else if (word == "--split-sample") {
      options.splitHour = OptionInt(word, OptionValue(words, at));
      if (options.splitHour < 2) Stop("--split-sample: HOUR must be at least 2.");
    } else if (word == "--threads") {
      options.threads = OptionInt(word, OptionValue(words, at));
      if (options.threads < 1) Stop("--threads: at least 1 is needed.");
    } else {
      TakeToolWord(words, at, common);
    }
  }
  if (!ApplyToolWords(common, options)) return options;
  if (cells > 1) Stop("one target cell is calibrated: --cell, --lonlat and --river are given " +
                      std::to_string(cells) + " times.");
  if (!observedGiven) Stop("--observed FILE is needed; see --help.");
  options.values = CalibratedValues(list);
  for (const std::string& text : bounds) ApplyBounds(options.values, text);
  return options;
}

}  // namespace runoff
