/*
 * Implements the command line of the simulator. Without arguments the run uses default options and
 * writes its stops to standard output; with arguments the command is parsed, checked and turned
 * into the options of the same simulation. Parsing collects everything in one command structure
 * and rejects misuse before the run folder is touched. After that, relative file names are
 * resolved, the folder and its rain files are checked, and the run begins.
 */
#include "simulator_command.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include "arguments.h"
#include "rain_blocks.h"
#include "series_cells.h"
#include "simulation.h"
#include "stage_lines.h"
#include "stop.h"

namespace runoff {

namespace {

// Gives the option mode its program name, usage line and help text; the name also heads the notes
// and warnings of a run. The text describes defaults, exit statuses and file names that are set
// elsewhere in the code, so a change to an option has to be made here as well.
constexpr ProgramText kProgram{
    "runoff_simulation",
    "Usage: runoff_simulation [OPTIONS] [RUN_FOLDER]\n",
    R"(Routes the rain of RUN_FOLDER/input/rain.dat through the rivers of
RUN_FOLDER/topoData/ with the parameters of RUN_FOLDER/param-event.dat and writes
the three result files of RUN_FOLDER/output/. The console and the files are those
of the program started inside RUN_FOLDER without arguments; so started, it is the
program as it always was: the console and its stops on standard output, and a
stop waits for a key.

  RUN_FOLDER     the run folder (default: the current folder)

Options:
  --threads N    use at most N cores (default: all the process may use)
  --quiet        print nothing but a stop (and warnings on standard error)
  --require-rain-cover
                 stop (status 1) instead of warning when cells of the study area
                 lie more than one rain spacing outside the rain grid of
                 param-event.dat (values 5 to 10); a one-point rain grid is
                 uniform rain and covers any area
  --hourly all|none
                 write the hourly grids dischargeHourly.bin (all, the default) or
                 leave them out (none; the hourly file of an earlier run is removed
                 when the run succeeds); the daily grids are always written
  --series FILE|gauges
                 write output/series.csv as well: the hourly discharge of chosen
                 cells, a header "time,hour,COLUMN-ROW,..." and a line
                 "time,hour,value,..." per hour, time the end of the hour in UTC
                 (YYYY-MM-DDTHH:MM:SSZ, from the date of the rain file's first
                 heading, else 2000-01-01), the values those of
                 dischargeHourly.bin to 9 significant digits, which give the
                 float back exactly. FILE (a path from the folder where the
                 program was started) names one cell a line as COLUMN,ROW, the
                 column from 1 at the west, the row from 1 at the south; "gauges"
                 takes the gauge cells of the river list (its second and third
                 number; rivers with 0 and 0 there have none)
  --series-format csv|nc
                 the form of the series: csv, the default, writes output/series.csv;
                 nc writes output/series.nc instead, CF-1.8 NetCDF-4 (featureType
                 timeSeries): discharge(time, station) in m3 s-1, the float values
                 of dischargeHourly.bin (_FillValue -9999 for a cell that is not
                 simulated), time in hours since the run's first day (the date of
                 the rain file's first heading, else 2000-01-01) at the end of each
                 hour, and each cell's column, row, station_id COLUMN-ROW and the
                 lon and lat of its centre (needs a build with netCDF)
  --save-state DAY[,DAY...]|end
                 after each of those days of the run (end: its last day), write
                 the state of every cell to output/state_YYYY-MM-DD.nc, dated by
                 the rain file's first heading, or output/state_dayN.nc when the
                 rain file names no date (CF-NetCDF 4)
  --warm-start FILE
                 start from the state in FILE instead of the initial runoff
                 height; a state of another study area, cell selection or
                 shaping parameters is refused, naming what differs; a state
                 dated other than the day before the rain's first day gives a
                 note on standard error
  --checkpoint-days N
                 every N days, make the result frames so far safe on the disk,
                 then write output/checkpoint.nc
  --resume       go on from output/checkpoint.nc of an interrupted run with the
                 same inputs and options (the result files end as those of an
                 uninterrupted run); without a checkpoint, start from the
                 beginning with a note
  --water-balance
                 write output/water_balance.csv: per day the rain on the cells,
                 the outflow at the outlets, the water held, the residual and its
                 share of the rain (m3)
  -h, --help     show this text
  --version      show the version

When standard error is a terminal, the time loop shows the share of the node
updates done and the time left there.

Exit status:
  0   the run is complete and its result files are written (also after --help
      and --version)
  1   a stop: an input that cannot be read or used, or a result that cannot be
      written; its message on standard error (without arguments: on standard
      output, as the program always printed it)
  2   a usage error: the message and the usage on standard error, nothing is
      read or written

Files:
  RUN_FOLDER/param-event.dat
                 the study area, the rain grid, the duration and the parameters
  RUN_FOLDER/topoData/modDem.bin, flowDir.bin, flowAcc.bin, riverNum.bin,
  riverNumList.dat
                 the basin, as prepare_basin writes it
  RUN_FOLDER/input/rain.dat
                 the hourly rain, as prepare_rain writes it
  RUN_FOLDER/input/rain.nc
                 read instead when rain.dat is not there (prepare_rain
                 --rain-format nc): the same hours, the same results; its grid
                 and hours must be those of param-event.dat; a run folder with
                 both files is a usage error
  RUN_FOLDER/output/dischargeDaily.bin, dischargeHourly.bin,
  dischargeHourlyMaxInDay.bin
                 the results, written under temporary names and renamed when
                 complete (dischargeHourly.bin not with --hourly none); output/
                 is made when it is missing
  RUN_FOLDER/output/series.csv or series.nc
                 with --series: the series of the chosen cells (series.nc with
                 --series-format nc), written under a temporary name and renamed
  FILE           with --series FILE: the cells, one a line as COLUMN,ROW
  FILE of --warm-start, RUN_FOLDER/output/checkpoint.nc
                 a state to start from, a checkpoint to resume from
  RUN_FOLDER/output/state_YYYY-MM-DD.nc (or state_dayN.nc), checkpoint.nc,
  water_balance.csv
                 with the options above; the checkpoint is removed when the
                 run ends; all written under temporary names and renamed

Examples:
  $ cd run && runoff_simulation
  $ runoff_simulation --threads 4 --quiet run
  $ runoff_simulation --hourly none --series gauges run
  $ runoff_simulation --series cells.txt --series-format nc run
  $ runoff_simulation --save-state end spinup
  $ runoff_simulation --warm-start spinup/output/state_2024-01-31.nc forecast
  $ runoff_simulation --checkpoint-days 30 --resume long_run
)"};

// Takes the command by value because it rewrites the file names in it. The checks run from the
// cheapest to the run itself, so a bad folder or an ambiguous rain input is reported before any
// loading starts.
int RunInFolder(SimulatorCommand command) {
  // The messages name the files given as from where the program was started.
  command.outputs.seriesSource = SeriesSourceFromStart(command.outputs.seriesSource);
  CheckStateFilesBuilt(command.state);
  StateFilesFromStart(command.state);
  CheckRunFolder(command.runFolder);
  // An empty string means there is no problem with the choice of rain file. A problem counts as a
  // usage error, whereas a folder that cannot be entered has already ended as a stop one line
  // earlier.
  const std::string rainChoice = RainFileChoiceProblem(command.runFolder);
  if (!rainChoice.empty()) FailUsage(rainChoice);
  SimulationOptions options;
  options.runFolder = command.runFolder;
  options.state = command.state;
  // Set only on this path: a run without arguments keeps the default and does not create output/.
  options.createOutputFolder = true;
  options.requireRainCover = command.requireRainCover;
  // A request above the available cores is cut down: 16 on a process that may use 8 gives 8. No
  // request stays 0, which the options read as all the process may use.
  options.threads = command.threads > 0 ? std::min(command.threads, AvailableCores()) : 0;
  options.hourlyGrids = command.outputs.hourlyGrids;
  options.seriesSource = command.outputs.seriesSource;
  options.seriesFormat = command.outputs.seriesFormat;
  // --quiet: no console at all; the stop itself goes to standard error.
  const ProgramLog log = MakeProgramLog(command.quiet ? nullptr : &std::cout, kProgram.name,
                                        !command.quiet && StandardErrorIsTerminal());
  return RunSimulation(options, log.log);
}

}  // namespace

SimulatorCommand ParseSimulatorCommand(int argc, const char* const* argv) {
  CommandLine line = MakeCommandLine(argc, argv);
  SimulatorCommand command;
  // Lives outside the loop so that the count of folders carries over from one argument to the
  // next.
  int folders = 0;
  Argument argument;
  while (NextArgument(line, argument)) {
    if (TakeCommonArgument(argument, command.runFolder, folders, command.request)) {
      // Help or version ends parsing at once: later arguments are not examined, and
      // CheckOutputChoice is not reached.
      if (command.request != Request::Run) return command;
    } else if (argument.name == "--threads") {
      // The last argument is the smallest number accepted, so 0 cannot be given to mean all cores;
      // leaving the option out does that.
      command.threads = ParseWholeNumber(argument.name, OptionValue(line, argument), 1);
    } else if (TakeOutputArgument(line, argument, command.outputs)) {
    } else if (argument.name == "--quiet") {
      ExpectNoValue(argument);
      command.quiet = true;
    } else if (argument.name == "--require-rain-cover") {
      ExpectNoValue(argument);
      command.requireRainCover = true;
    } else if (TakeStateArgument(line, argument, command.state)) {
    } else {
      FailUsage("unknown option " + argument.name);
    }
  }
  // Waits until all arguments are read, so --series-format may stand before or after --series.
  CheckOutputChoice(command.outputs);
  return command;
}

// Returns true when the argument was one of the output options and has been stored, false when it
// belongs to someone else and choice is untouched. Only --series refuses to be repeated; for
// --hourly and --series-format the last one given counts.
bool TakeOutputArgument(CommandLine& line, const Argument& argument, OutputChoice& choice) {
  if (argument.name == "--hourly") {
    const std::string text = OptionValue(line, argument);
    if (text != "all" && text != "none") FailUsage("--hourly needs all or none, not \"" + text + "\"");
    choice.hourlyGrids = text == "all";
    return true;
  }
  if (argument.name == "--series-format") {
    const std::string text = OptionValue(line, argument);
    if (text != "csv" && text != "nc") FailUsage("--series-format needs csv or nc, not \"" + text + "\"");
    // Refused while parsing, so a build without netCDF fails before anything is read or computed.
    if (text == "nc" && !SeriesNetcdfBuilt()) {
      FailUsage("--series-format nc needs the netCDF library, which this build does not have");
    }
    choice.seriesFormat = text == "nc" ? SeriesFormat::Netcdf : SeriesFormat::Csv;
    // Recorded separately because csv is also the default: without this flag, "--series-format
    // csv" with no --series would look the same as no option at all.
    choice.seriesFormatGiven = true;
    return true;
  }
  if (argument.name != "--series") return false;
  if (!choice.seriesSource.empty()) FailUsage("--series given twice");
  choice.seriesSource = OptionValue(line, argument);
  // An empty source means "no series" everywhere else, so an empty value must not be accepted
  // here. The check for a repeated option above relies on the same rule.
  if (choice.seriesSource.empty()) FailUsage("--series needs a file name or gauges");
  return true;
}

void CheckOutputChoice(const OutputChoice& choice) {
  if (choice.seriesFormatGiven && choice.seriesSource.empty()) FailUsage("--series-format needs --series");
}

// Stops with the system's own reason when the folder cannot be used. The error is kept in a
// variable because errno says nothing in the second case: there stat succeeded, and ENOTDIR is
// supplied by hand, so a path to a plain file reads "Not a directory".
void CheckRunFolder(const std::string& folder) {
  struct stat status;
  int error = 0;
  if (::stat(folder.c_str(), &status) != 0) {
    error = errno;
  } else if (!S_ISDIR(status.st_mode)) {
    error = ENOTDIR;
  } else if (::access(folder.c_str(), X_OK) != 0) {
    error = errno;
  }
  if (error != 0) Stop("cannot enter the run folder " + folder + ": " + std::strerror(error));
}

std::string SeriesSourceFromStart(const std::string& source) {
  // The keyword for the gauge cells is passed through unchanged, so a file of that very name has
  // to be given with a folder, such as "./gauges". Started in /data, "cells.txt" becomes
  // "/data/cells.txt".
  if (source.empty() || source == kGaugeSeries || source.front() == '/') return source;
  // With a null buffer and size 0, getcwd allocates a string of the needed length, which the
  // caller must release with free.
  char* start = getcwd(nullptr, 0);
  if (start == nullptr) Stop(std::string("cannot find the current folder: ") + std::strerror(errno));
  std::string path = std::string(start) + "/" + source;
  std::free(start);
  return path;
}

// Counts the cores this process is allowed to run on, not those of the machine: limited to 4 of
// 16, it returns 4. When the mask cannot be read the answer is 1, and it is never below 1, so it
// can serve directly as a thread limit.
int AvailableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return std::max(1, CPU_COUNT(&set));
}

int RunSimulatorProgram(int argc, const char* const* argv) {
  // Any argument, even just "." for the current folder, selects the option mode, with its own
  // handling of stops and the creation of output/.
  if (argc <= 1) {
    return RunUntilStop(std::cout, [] {
      return RunSimulation({}, StandardOutputLog());
    });
  }
  return RunOptionMode(kProgram, [&] {
    // Parsed inside the callback, so that a usage error raised there is handled by RunOptionMode
    // like any other failure of the run.
    const SimulatorCommand command = ParseSimulatorCommand(argc, argv);
    if (command.request != Request::Run) return ShowRequest(kProgram, command.request);
    return RunInFolder(command);
  });
}

}  // namespace runoff
