/*
 * Starts the simulation on each rank of an MPI job, either plainly or from a command line.
 * RunDistributedProgram silences the ranks other than 0, checks the thread support and chooses the
 * path: without arguments the simulation runs on default options, otherwise RunInFolder runs under
 * RunOptionMode. RunInFolder gathers the options, checks them and the run folder, and only then
 * calls RunDistributedSimulation. The two paths also differ in where a stop is printed: standard
 * output for the plain run, standard error for the other.
 */
#include "distributed_command.h"

#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>
#include <unistd.h>

#include "arguments.h"
#include "distributed_simulation.h"
#include "rain_blocks.h"
#include "option_mode.h"
#include "simulation.h"
#include "simulator_command.h"
#include "stop.h"

namespace runoff {

namespace {

// ShowRequest prints the usage line as it stands and sends the rest through WrapHelpText, which
// breaks lines longer than 80 columns but leaves the "$ " examples whole. An option's text must
// keep its column after a gap of at least two blanks, because the wrapping finds the column for
// carried-over words by that gap. The name also goes before the messages on standard error.
constexpr ProgramText kProgram{
    "runoff_simulation_mpi",
    "Usage: mpirun -np K runoff_simulation_mpi [OPTIONS] [RUN_FOLDER]\n",
    R"(Runs the simulation of RUN_FOLDER (default: the current folder) on the K ranks of
an MPI job, with the console and the result files of runoff_simulation started
inside RUN_FOLDER. Every rank reads the inputs; the ranks share the trees of cells
(a tree larger than a rank's share is cut at confluences); each rank writes the
values of its own cells into the result files (collective MPI-IO writes), and
rank 0 prints the console and writes the series table.

  RUN_FOLDER     the run folder (default: the current folder)

Options:
  --threads N    use at most N cores on each rank (default: all the rank may use)
  --shares       tell on standard error the work of each rank, the cuts between
                 them and the bytes they send each other per window
  --require-rain-cover
                 stop instead of warning when the rain grid leaves cells of the
                 study area out, as runoff_simulation --require-rain-cover does
  --gather       rank 0 gathers the means of every rank and writes the result
                 files alone (for file systems on which MPI-IO cannot write one
                 file from many processes, such as NFS without locking)
  --hourly all|none
                 write the hourly grids (all, the default) or leave them out, as
                 runoff_simulation --hourly does
  --series FILE|gauges
                 write output/series.csv, the hourly series of the cells of FILE
                 (COLUMN,ROW a line, from 1 at the west and at the south) or of the
                 river list's gauge cells, as runoff_simulation --series does
  --series-format csv|nc
                 write the series as output/series.csv (csv, the default) or as
                 output/series.nc (nc: CF-1.8 NetCDF-4, the same file as
                 runoff_simulation --series-format nc writes; needs a build with
                 netCDF)
  --save-state DAY[,DAY...]|end
                 after those days (end: the last), rank 0 writes the states of
                 every cell, the same files as runoff_simulation --save-state
  --warm-start FILE
                 start from the state in FILE, as runoff_simulation
                 --warm-start does; a state of either program serves either,
                 whatever the number of ranks
  --checkpoint-days N
                 every N days, make the result frames so far safe on the disk,
                 then write output/checkpoint.nc, as runoff_simulation does
  --resume       go on from output/checkpoint.nc of an interrupted job (a rank
                 that was killed, on any number of ranks) or of an interrupted
                 runoff_simulation run, with the same inputs and options; the
                 files end as those of an uninterrupted run
  --water-balance
                 write output/water_balance.csv, the same file as
                 runoff_simulation --water-balance writes
                 With any of these three, rank 0 gathers the means and writes
                 alone, as with --gather: a checkpoint counts the bytes of
                 every file at one moment, and the balance sums the whole run
                 in its order.
  -h, --help     show this text
  --version      show the version

Exit status:
  0   the run is complete and its result files are written (also after --help
      and --version)
  1   a stop on any rank, which stops every rank; rank 0 prints its message on
      standard error (without arguments: on standard output, as
      runoff_simulation does)
  2   a usage error: the message and the usage on standard error, nothing is
      read or written

Files:
  RUN_FOLDER/param-event.dat, topoData/, input/rain.dat (or input/rain.nc when
  rain.dat is not there; both: a usage error)
                 read by every rank, as runoff_simulation reads them
  RUN_FOLDER/output/dischargeDaily.bin, dischargeHourly.bin,
  dischargeHourlyMaxInDay.bin
                 written by every rank (by rank 0 alone with --gather), the same
                 bytes as runoff_simulation writes; output/ is made when it is
                 missing
  RUN_FOLDER/output/series.csv or series.nc
                 with --series: the series of the chosen cells, written by rank 0
                 (series.nc with --series-format nc)
  FILE of --warm-start; RUN_FOLDER/output/state_YYYY-MM-DD.nc (or state_dayN.nc)
                 a state read by every rank; the states written by rank 0 after
                 the loop (with the three options above: as each day ends)
  RUN_FOLDER/output/checkpoint.nc, water_balance.csv
                 written by rank 0 under temporary names and renamed; the
                 checkpoint is read by every rank on --resume and removed when
                 the run ends

Examples:
  $ mpirun -np 4 runoff_simulation_mpi --threads 2 run
  $ mpirun -np 8 --hostfile hosts runoff_simulation_mpi --shares run
  $ mpirun -np 4 runoff_simulation_mpi --checkpoint-days 30 --resume long_run
)"};

// Reads the whole command line before it looks at the folder, so a usage error in the words is
// reported first. Usage errors leave as exceptions for RunOptionMode; the returned status is that
// of ShowRequest or of the simulation.
int RunInFolder(int argc, const char* const* argv) {
  CommandLine line = MakeCommandLine(argc, argv);
  std::string folder = ".";
  int folders = 0;
  Request request = Request::Run;
  DistributedOptions options;
  OutputChoice outputs;
  Argument argument;
  // Each argument goes to the first branch that accepts it. The two branches with empty bodies do
  // their work in the condition: the Take functions get the line as well, so that they can consume
  // a value, and fill outputs or options.state.
  while (NextArgument(line, argument)) {
    if (TakeCommonArgument(argument, folder, folders, request)) {
      // Help and version end the parsing at once, so words after them are not read: "--help
      // --bogus" shows the help, while "--bogus --help" is a usage error.
      if (request != Request::Run) return ShowRequest(kProgram, request);
    } else if (argument.name == "--shares") {
      ExpectNoValue(argument);
      options.reportShares = true;
    } else if (TakeOutputArgument(line, argument, outputs)) {
    } else if (TakeStateArgument(line, argument, options.state)) {
    } else if (argument.name == "--require-rain-cover") {
      ExpectNoValue(argument);
      options.requireRainCover = true;
    } else if (argument.name == "--gather") {
      ExpectNoValue(argument);
      options.gatherResults = true;
    } else if (argument.name == "--threads") {
      // The smallest value is 1, so "--threads 0" is a usage error; the default of all cores is
      // had by leaving the option out.
      options.threads = ParseWholeNumber(argument.name, OptionValue(line, argument), 1);
    } else {
      // Only options get this far, because TakeCommonArgument takes the first operand and throws
      // on a second, so argument.name is not empty here.
      FailUsage("unknown option " + argument.name);
    }
  }
  // The checks wait until the loop is done because options may come in any order.
  CheckOutputChoice(outputs);
  // A checkpoint counts the bytes of every file at one moment, and the water
  // balance sums the whole run in its order: rank 0 gathers and writes.
  if (options.state.checkpointDays > 0 || options.state.resume || options.state.waterBalance) {
    // Only ever switches gathering on, so an explicit --gather is kept. With "--checkpoint-days
    // 30" alone, gatherResults becomes true here; --save-state and --warm-start do not bring it
    // about.
    options.gatherResults = true;
  }
  options.hourlyGrids = outputs.hourlyGrids;
  options.seriesSource = SeriesSourceFromStart(outputs.seriesSource);
  options.seriesFormat = outputs.seriesFormat;
  // Set only on this path; the run without arguments keeps the default of DistributedOptions.
  options.createOutputFolder = true;
  CheckStateFilesBuilt(options.state);
  StateFilesFromStart(options.state);
  CheckRunFolder(folder);
  const std::string rainChoice = RainFileChoiceProblem(folder);
  // An empty text means there is no problem with the rain files. Anything else becomes a usage
  // error with status 2, thrown before the simulation is called.
  if (!rainChoice.empty()) FailUsage(rainChoice);
  options.runFolder = folder;
  options.log = MakeProgramLog(&std::cout, kProgram.name, false).log;
  // The callback only prints the stop, without the key prompt, which StopMessage cuts off; the
  // exit status is what RunDistributedSimulation returns.
  return RunDistributedSimulation(options, [](const RunStop& stop) {
    std::cerr << StopMessage(kProgram, stop.text) << std::flush;
  });
}

}  // namespace

// MPI must be initialised before this call, since the rank is asked for at once; threadSupport is
// the thread level that the library granted. The result is the exit status for this rank.
int RunDistributedProgram(int argc, const char* const* argv, int threadSupport) {
  int rank = 0;
  MPI_Comm_rank(MPI_COMM_WORLD, &rank);
  // Every rank decides alike on the arguments; only rank 0 says so.
  if (rank != 0) {
    // With badbit set, a stream drops whatever is written to it. The other ranks therefore run the
    // same parsing and reach the same status without K copies of a message, and code further down
    // needs no test of the rank before it prints. The bit is not cleared again here.
    std::cout.setstate(std::ios::badbit);
    std::cerr.setstate(std::ios::badbit);
  }
  // The MPI standard orders the levels SINGLE, FUNNELED, SERIALIZED, MULTIPLE, so the comparison
  // refuses the first two. SERIALIZED lets different threads call MPI as long as they do so one at
  // a time. The test comes before the arguments are read, so even --help ends with status 1 when
  // the level is too low.
  if (threadSupport < MPI_THREAD_SERIALIZED) {
    std::cerr << "runoff_simulation_mpi: the MPI library runs no threads." << std::endl;
    return 1;
  }
  // The plain run: everything but the log stays at its default, and a stop goes to standard output
  // through ReportStop. It does not pass through RunOptionMode, so the interrupt handling set up
  // there belongs to runs with arguments.
  if (argc <= 1) {
    DistributedOptions options;
    options.log = MakeProgramLog(&std::cout, kProgram.name, false).log;
    return RunDistributedSimulation(options, [](const RunStop& stop) { ReportStop(stop, std::cout); });
  }
  // Capturing by reference is sound because RunOptionMode calls the body before it returns, while
  // argc and argv still exist.
  return RunOptionMode(kProgram, [&] { return RunInFolder(argc, argv); });
}

}  // namespace runoff
