#include "hydrograph_options.h"

#include <algorithm>

#include "stop.h"
#include "tool_options.h"

namespace runoff {

std::string HydrographHelp() {
  return "Usage: discharge_hydrograph [options] RUN_FOLDER\n"
         "\n"
         "The hourly discharge of cells of a finished run against observed discharge: the\n"
         "basin above each cell (cells, area, rain, outflow, runoff coefficient), the fit\n"
         "(NSE, KGE, PBIAS, RMSE, peaks) and a picture per cell.\n"
         "\n"
         "Cells (repeatable, in order; default: the simulated cell with the largest flow\n"
         "accumulation):\n"
         "  --cell COLUMN,ROW     column from 1 at the west, row from 1 at the south\n"
         "  --lonlat LON,LAT      the cell holding the point (degrees)\n"
         "  --river N             the simulated cell of river N with the largest flow\n"
         "                        accumulation\n"
         "Per cell, in the order of the cells (the k-th belongs to the k-th cell):\n"
         "  --observed FILE       observed discharge, CSV with a header line: hour (1 = the\n"
         "                        run's first hour) or 'YYYY-MM-DD HH:MM' (end of the hour),\n"
         "                        then m3/s; empty, NaN and negative values are missing\n"
         "  --png FILE            the picture (default RUN_FOLDER/output/\n"
         "                        hydrograph_COLUMN-ROW.png)\n"
         "  --csv FILE            hour, end of the hour, upstream mean rain (mm/h),\n"
         "                        simulated and observed discharge (m3/s)\n"
         "Other options:\n"
         "  --observed-column NAME  the discharge column of the observed files (default:\n"
         "                        the second)\n"
         "  --start YYYY-MM-DD    the run's first day (default: the date of the first\n"
         "                        block of input/rain.dat, else 2000-01-01)\n"
         "  --json                print {\"cells\": [...]} instead of the report\n"
         "  --help                this text\n"
         "  --version             the version\n";
}

HydrographOptions ParseHydrographOptions(const std::vector<std::string>& words) {
  HydrographOptions options;
  ToolWords common;
  for (std::size_t at = 0; at < words.size(); ++at) {
    const std::string& word = words[at];
    if (word == "--json") {
      options.json = true;
    } else if (word.rfind("--", 0) == 0 && word != "--start" && word != "--help" &&
               word != "--version" && word != "--png" && word != "--csv") {
      CommandLine line = MakeCommandLine(std::vector<std::string>(words.begin() + std::ptrdiff_t(at), words.end()));
      Argument argument;
      NextArgument(line, argument);
      if (!TakeGaugeOption(line, argument, options.gauges)) Stop("unknown option " + word + "; see --help.");
      at += line.next - 1;
    } else if (word == "--png") {
      options.pictures.push_back(OptionValue(words, at));
    } else if (word == "--csv") {
      options.tables.push_back(OptionValue(words, at));
    } else {
      TakeToolWord(words, at, common);
    }
  }
  if (!ApplyToolWords(common, options)) return options;
  const std::size_t cells =
      std::max<std::size_t>({options.gauges.cells.size(), options.gauges.observed.size(), 1});
  auto perCell = [&](const std::vector<std::string>& values, const char* option) {
    if (values.size() > cells) {
      Stop(std::string(option) + " is given " + std::to_string(values.size()) +
           " times for " + std::to_string(cells) + " cell(s).");
    }
  };
  perCell(options.pictures, "--png");
  perCell(options.tables, "--csv");
  return options;
}

}  // namespace runoff
