/*
 * Takes the program from its arguments to finished files. Parsing fills a ReturnPeriodCommand, and
 * WriteReturnLevels then loads the run, gathers the annual maxima, fits them and writes the
 * results through staged files. The order of options.periods runs through all of it: the file
 * names, the level grids and the pictures are matched by index alone.
 */
#include "return_period_command.h"

#include <filesystem>
#include <iostream>

#include "annual_maxima.h"
#include "finished_run.h"
#include "result_frames.h"
#include "run_dates.h"
#include "return_level_files.h"
#include "stage_lines.h"
#include "staged_files.h"
#include "stop.h"

namespace runoff {

namespace {

// The limits and defaults in this text are typed by hand. A change to kFewestYears,
// kDefaultYearsMin, kDefaultReturnPeriods or the smallest period accepted by ParseReturnPeriods
// has to be repeated here.
constexpr ProgramText kProgram{
    "discharge_return_periods",
    "Usage: discharge_return_periods [OPTIONS] RUN_FOLDER\n",
    R"(Fits a Gumbel distribution by L-moments to each simulated cell's annual maxima of
the hourly discharge of a long finished run, and writes the discharge of each
return period on the grid of discharge_export's discharge.nc.

The years are the calendar years of the run's dates that the run holds whole; a
year cut by the start or the end of the run is left out. The fit: the maxima
sorted x(1) <= ... <= x(n), l1 their mean, b1 = sum (i-1)/(n-1) x(i) / n,
l2 = 2 b1 - l1, scale = l2 / ln 2, location = l1 - 0.5772 scale; the level of T
years is location - scale ln(-ln(1 - 1/T)). A cell with fewer than 3 distinct
maxima (or without results) gets no data (-9999). The hourly file is streamed
once; memory holds one value per cell and year.

Options:
  --years-min N        whole years needed at the least, from 3 (default 10): the
                       fit needs 3 distinct maxima; a run with fewer stops the
                       program
  --periods LIST       return periods in years, comma-separated whole numbers from
                       2, each once (default 2,5,10,20,50,100)
  --start YYYY-MM-DD   first day of the run (default: the date of the first hour
                       block of input/rain.dat, else 2000-01-01)
  -h, --help           show this text
  --version            show the version

Files:
  RUN_FOLDER/param-event.dat, RUN_FOLDER/output/dischargeHourly.bin
                       read, and the two daily result files, checked to hold
                       the whole run
  RUN_FOLDER/output/return_levels.nc
                       CF-1.8 NetCDF-4: rl_T (m3 s-1) for each period T, the
                       fit's location and scale (m3 s-1)
  RUN_FOLDER/output/return_level_T.tif
                       cloud-optimised GeoTIFF of rl_T, one per period
return_levels.nc and the GeoTIFFs are written under temporary names and renamed
into place together at the end, replacing earlier files.

Examples:
  $ discharge_return_periods --years-min 20 --periods 2,5,20 climate_run

Exit status:
  0  every file is written
  1  a stop (message on standard error, nothing written under a final name):
     fewer whole years than --years-min, missing or short result files
  2  a usage error
)"};

// The empty case is needed because the message about too few years also calls this with no years
// at all, where front() and back() would be undefined. A single year prints as "2001 to 2001".
std::string YearRange(const std::vector<YearSpan>& years) {
  if (years.empty()) return "none";
  return std::to_string(years.front().year) + " to " + std::to_string(years.back().year);
}

}  // namespace

std::string ReturnLevelPictureName(int period) {
  return "return_level_" + std::to_string(period) + ".tif";
}

// Cuts the text at its commas and keeps the order given. For "2,5,10" the items start at 0, 2 and
// 4, and the last has no comma after it. An empty text or a trailing comma still yields an empty
// item, which goes to ParseWholeNumber like the others.
std::vector<int> ParseReturnPeriods(const std::string& text) {
  std::vector<int> periods;
  std::size_t from = 0;
  while (true) {
    const std::size_t comma = text.find(',', from);
    // Without a further comma the length is npos, which takes the rest of the text. After a
    // trailing comma from equals the text's size, which substr still accepts.
    const std::string item = text.substr(from, comma == std::string::npos ? comma : comma - from);
    const int period = ParseWholeNumber("--periods", item, 2);
    // Periods are compared as numbers. Two equal ones would lead to the same picture name twice in
    // WriteReturnLevels.
    for (int known : periods) {
      if (known == period) FailUsage("--periods: " + item + " is given twice");
    }
    periods.push_back(period);
    if (comma == std::string::npos) break;
    from = comma + 1;
  }
  return periods;
}

ReturnPeriodCommand ParseReturnPeriodCommand(int argc, const char* const* argv) {
  CommandLine line = MakeCommandLine(argc, argv);
  ReturnPeriodCommand command;
  ReturnPeriodOptions& options = command.options;
  options.commandLine = CommandText(argc, argv);
  int folders = 0;
  Argument argument;
  while (NextArgument(line, argument)) {
    if (TakeCommonArgument(argument, options.runFolder, folders, command.request)) {
      // Leaves before the folder count is checked, so --help and --version work without a
      // RUN_FOLDER.
      if (command.request != Request::Run) return command;
    } else if (argument.name == "--years-min") {
      options.yearsMin = ParseWholeNumber(argument.name, OptionValue(line, argument), kFewestYears);
    } else if (argument.name == "--periods") {
      // The list replaces the default periods as a whole; it does not add to them.
      options.periods = ParseReturnPeriods(OptionValue(line, argument));
    } else if (argument.name == "--start") {
      const std::string text = OptionValue(line, argument);
      CivilDate date;
      // The parsed date serves only as a check here, making a bad one a usage error before any run
      // is loaded; the options carry the text.
      if (!ParseDate(text, date)) FailUsage("--start needs a date YYYY-MM-DD, not \"" + text + "\"");
      options.start = text;
    } else {
      FailUsage("unknown option " + argument.name);
    }
  }
  if (folders == 0) FailUsage("no RUN_FOLDER given");
  return command;
}

std::vector<std::string> WriteReturnLevels(const ReturnPeriodOptions& options, std::ostream& console) {
  const FinishedRun run = LoadFinishedRun(options.runFolder, StartDateOption(options.start));
  const std::string hourly = CheckedResultFile(run, ResultKind::Hourly);
  const RunParameters& p = run.parameters;
  const std::vector<YearSpan> years = WholeYears(run.start, p.durationDays);
  // For example, 3000 days from 2001-03-01 end in May 2009 and hold 2002 to 2008 whole: 7 years,
  // short of the default 10. The test stands before the output folder is prepared and before the
  // long read of the hourly file.
  if (int(years.size()) < options.yearsMin) {
    Stop(run.runFolder + ": the run of " + std::to_string(p.durationDays) + " days from " +
         FormatDate(run.start) + " holds " + std::to_string(years.size()) +
         " whole calendar years (" + YearRange(years) + "), fewer than the " +
         std::to_string(options.yearsMin) + " that --years-min asks for.");
  }
  const std::string folder = (std::filesystem::path(run.runFolder) / kOutputFolder).string();
  PrepareOutputFolder(folder);
  // Position 0 is the NetCDF file and position 1 + t the picture of period t; the writes below
  // index the temporaries by this layout.
  std::vector<std::string> names = {kReturnLevelsFile};
  for (int period : options.periods) names.push_back(ReturnLevelPictureName(period));
  StagedFiles staged(folder, names);
  const AnnualMaxima maxima =
      ReadAnnualMaxima(hourly, p.areaRows, p.areaColumns, years);
  const ReturnLevelGrids grids = FitReturnLevels(maxima, options.periods);
  WriteReturnLevelNetcdf(staged.temporaries[0], run, grids, maxima, options.commandLine);
  for (std::size_t t = 0; t < options.periods.size(); ++t) {
    WriteReturnLevelPicture(staged.temporaries[1 + t], run, grids, t);
  }
  // Has to follow the last write: a stop thrown earlier then leaves nothing new under a final
  // name. The report comes afterwards, so it names only files already in place.
  staged.Commit();
  console << "Fitted " << grids.cellsFitted << " of " << grids.cellsWithResults
          << " cells with results over " << years.size() << " years (" << YearRange(years)
          << ")\n";
  for (const std::string& path : staged.finals) console << "Wrote " << path << '\n';
  console << std::flush;
  return staged.finals;
}

int RunReturnPeriodsProgram(int argc, const char* const* argv) {
  // Parsing happens inside the callable too, so that a usage error passes through RunOptionMode
  // just as a stop in the work does.
  return RunOptionMode(kProgram, [&] {
    const ReturnPeriodCommand command = ParseReturnPeriodCommand(argc, argv);
    if (command.request != Request::Run) return ShowRequest(kProgram, command.request);
    WriteReturnLevels(command.options, std::cout);
    return 0;
  });
}

}  // namespace runoff
