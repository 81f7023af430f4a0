/*
 * Turns a command line into one finished ensemble forecast. The options are parsed and agreed on
 * across the ranks, the basin, rain, thresholds and gauges are set up on each rank, the members
 * are run in shares, and rank 0 gathers the results and writes the files. ForecastJob carries what
 * set-up finds to the later phases; the order of its gauges also fixes the order of the series and
 * of the staged file names, which are then found by index. Set-up and the member run go through
 * OnEveryRank, so a stop on one rank is raised on the others before the gather. The order is set
 * up, run, gather, write, commit, record.
 */
#include "ensemble_command.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>

#include "cell_snap.h"
#include "ensemble_model.h"
#include "ensemble_outputs.h"
#include "ensemble_run.h"
#include "export_geometry.h"
#include "forecast_file_rain.h"
#include "gauge_placement.h"
#include "member_rain.h"
#include "member_ranks.h"
#include "number_text.h"
#include "plume_plot.h"
#include "result_frames.h"
#include "run_dates.h"
#include "stage_lines.h"
#include "output_set.h"
#include "run_identity.h"
#include "staged_files.h"
#include "rain_cover.h"
#include "stop.h"
#include "threshold_levels.h"
#include "warm_start.h"

namespace runoff {

namespace {

// The defaults that this text tells are held in EnsembleOptions and the limits in the parser
// below, so a change there has to be made here by hand as well. The name is used beyond the help:
// it heads the gauge notes and goes into RecordOutputSet.
constexpr ProgramText kProgram{
    "runoff_ensemble",
    "Usage: runoff_ensemble [OPTIONS] --thresholds FILE RAIN RUN_FOLDER\n"
    "  or:  mpirun -np K runoff_ensemble [OPTIONS] --thresholds FILE RAIN RUN_FOLDER\n",
    R"(Runs every member of an ensemble rain forecast over the basin of RUN_FOLDER from
one start, with the inputs read and the cells set up once and several members at
once over the cores, and tells each cell's chance of exceeding the return levels
of FILE (written by discharge_return_periods). Of each member only its largest
hourly discharge at every cell and its series at the gauges are kept; nothing of
a member is written but those.

RAIN is an ensemble forecast file with a member dimension ("number" or
"realization", as ensemble forecasts ship), read as prepare_rain reads the rain
products (the variable, its units and time axis from the file; the whole UTC
days it covers are the horizon; its rain grid over the study area must be the
run folder's, as prepare_rain makes it from a file of the same product; total
precipitation accumulated from the forecast's start, as forecasts ship it, with
--deaccumulate forecast; the steps after a reference time, "step" in hours, at
their valid times); or a folder of rain files, one per member, each in the layout
of input/rain.dat on the run's rain grid, taken in the order of their names, all
of the same whole days (the horizon) and dated alike. RUN_FOLDER is the run
folder of the basin (param-event.dat, topoData/); the period of param-event.dat
gives way to the horizon.

Started by mpirun (or another MPI launcher: the environment holds
OMPI_COMM_WORLD_SIZE, PMIX_RANK or PMI_RANK), the members are shared over the K
ranks of the job in contiguous blocks in rank order (with M members, rank r runs
M / K of them, one more when r < M mod K); each rank sets up the basin and runs
its members over its cores (--threads caps the cores of each rank), and rank 0
gathers every member's peaks and gauge series, prints and writes the files: the
bytes one process writes with the same options, whatever the ranks (the report
of how the members ran names them). A stop on any rank stops every rank, nothing
written; rank 0 prints it once. Started plainly, the program is one process and
never starts MPI.

Options:
  --thresholds FILE    return levels (return_levels.nc) on the run's study area
  --warm-start STATE   the state every member starts from (a state file of this
                       run folder, of the day before the forecast's first day);
                       without it every member starts cold, from the initial
                       runoff height of param-event.dat
  --members N          the first N members of RAIN (default: all)
  --threads N          cores to use (default: all the process may use), on each
                       rank under mpirun
  --deaccumulate forecast
                       the forecast file's values are amounts accumulated from
                       the forecast's start through each step, never reset (the
                       tp of ensemble forecasts, in m): each step's amount is
                       its difference to the step before, the first step's its
                       own value; differences below 0 within the file's rounding
                       are taken as 0, larger ones stop the program (as
                       prepare_rain reads them with the same option; also daily,
                       as there)
  --disaggregate uniform
                       spread each step longer than an hour (3 or 6 hours)
                       evenly over its hours; without it such steps are refused
  --cell COLUMN,ROW    a gauge: column from 1 at the west, row from 1 at the
                       south (repeatable)
  --lonlat LON,LAT     a gauge at a point (degrees), moved onto its river: the
                       cell that runs with the largest flow accumulation within
                       --gauge-search cells (repeatable); the cell taken is told
                       in a note on standard error
  --gauge-area KM2     after a --lonlat: take the cell whose upstream area is
                       closest to KM2 instead
  --gauge-search CELLS how far a --lonlat is moved (default 3; 0: the cell
                       holding the point)
  --river N            a gauge: the gauge cell that topoData/riverNumList.dat lists
                       for river N (repeatable); without --cell, --lonlat and
                       --river every listed river's gauge cell
  --map-period T       the return period of the map (default 5)
  --min-area KM2       upstream area below which cells are left off the map
                       (default 100): the model's areas of the simulated cells
                       above it, as the river list gives them
  --output DIR         write into DIR instead of RUN_FOLDER/output/forecast
  -h, --help           show this text
  --version            show the version

Files:
  forecast.nc          CF-1.8 NetCDF-4 on the grid of discharge_export's
                       discharge.nc: exceedance_rl_T (0 to 1) for each level rl_T
                       of FILE, the share of members whose largest hourly
                       discharge over the horizon is above it, and peak_p10,
                       peak_p50, peak_p90 (m3 s-1), the ensemble's 10, 50 and 90
                       percent points of that largest discharge, with the
                       horizon as their time coordinate
  forecast_COLUMN-ROW.csv
                       per gauge: the hour, its end and every member's hourly
                       mean discharge (m3/s)
  forecast_COLUMN-ROW.png
                       per gauge: the plume (every member's hydrograph, the 10 to
                       90 percent band and the median, the return levels as
                       lines, the dates)
  forecast_exceedance_rl_T.png, forecast_exceedance_rl_T.tif
                       the map and a cloud-optimised GeoTIFF of the chance of
                       exceeding the T-year level, cells of an upstream area
                       below --min-area left out
All are written into RUN_FOLDER/output/forecast/ (or DIR) under temporary names
and renamed into place together at the end; the files of the earlier forecast
that the new one does not replace are removed (in output/forecast/ every other
file), and runoff_ensemble.run lists the forecast's files and its inputs.

Examples:
  $ runoff_ensemble --thresholds climate/output/return_levels.nc members/ basin
  $ runoff_ensemble --warm-start state.nc --thresholds rl.nc members/ basin
  $ runoff_ensemble --deaccumulate forecast --thresholds rl.nc ens-tp.nc basin
  $ mpirun -np 3 runoff_ensemble --thresholds rl.nc members/ basin

Exit status:
  0  every file is written
  1  a stop (message on standard error, nothing written): among them a state of
     another run folder, thresholds of another grid, members of different
     lengths, a forecast not starting on the day after the state, a gauge that
     is no simulated cell; under mpirun, a stop on any rank (every rank ends
     with 1)
  2  a usage error (message and usage on standard error)
)"};

double ParseArea(const std::string& option, const std::string& text) {
  const double value = ParseReal(option, text);
  // Written as a negated comparison so that a NaN would be refused along with the negative
  // numbers; value < 0 would let it pass. Zero is accepted, and then no simulated cell is left off
  // the map for its area.
  if (!(value >= 0)) FailUsage(option + ": an area in km2 of at least 0 is needed, not " + text);
  return value;
}


// The gauges asked for, as cells that run; stops on one that does not.
struct ForecastGauge {
  // Both count from 1, the column from the west and the row from the south, while the grid
  // functions called further down take them less 1.
  int column = 0, row = 0;
  // Index into the model's per-cell arrays such as upstreamArea; negative for a cell that does not
  // run. ChooseGauges stops on a negative one, so the gauges it returns can index those arrays
  // unchecked.
  std::int32_t position = -1;
};

// A --lonlat moved onto its river by the rule every tool snaps by (cell_snap.h):
// the cell that runs with the largest flow accumulation within search cells, or the
// upstream area nearest the one given. The note (and warning) go to messages.
GaugeCell SnapForecastGauge(const EnsembleModel& model, const GaugeRequest& request, int search,
                            std::vector<std::string>& messages) {
  const RunParameters& p = model.parameters;
  CellRequest point{CellPick::LonLat};
  point.longitude = request.longitude;
  point.latitude = request.latitude;
  point.areaKm2 = request.areaKm2;
  GaugeCell centre;
  if (!CellHoldingPoint(p, request.longitude, request.latitude, centre)) {
    Stop("--lonlat " + request.text + ": outside the study area (" + StudyAreaBounds(p) + ").");
  }
  // With no search the holding cell is returned as it is, without a note and without a look at
  // whether it runs; the add step of ChooseGauges makes that check.
  if (search == 0) return centre;
  // GridSpot counts from 0 with row 0 in the north, GaugeCell from 1 with row 1 in the south. With
  // 10 rows, spot row 0 becomes cell row 10 and spot row 9 becomes cell row 1; the start spot
  // handed to SnapToBestCell is the reverse of this.
  const auto cellOf = [&](const GridSpot& spot) { return GaugeCell{spot.column + 1, p.areaRows - spot.row}; };
  const SnapScore score = [&](const GridSpot& spot) {
    const GaugeCell cell = cellOf(spot);
    const std::int32_t position = CellPosition(model, cell.column, cell.row);
    // NaN stands for a cell that has no score because it does not run. It has to be returned
    // before the arrays are read, since a negative position converted to size_t would index far
    // outside them.
    if (position < 0) return std::nan("");
    const std::size_t at = std::size_t(position);
    // The larger score is the better one, so nearness to the wanted area is a negated difference:
    // for 500 km2, cells of 480 and 530 km2 score -20 and -30, and the first wins. An areaKm2 of 0
    // means that none was given, and the flow accumulation decides.
    return request.areaKm2 > 0 ? -std::fabs(double(model.upstreamArea[at]) - request.areaKm2)
                               : double(model.accumulation[at]);
  };
  GridSpot best;
  const std::string around = " within " + std::to_string(search) + " cells of cell " +
                             CellLabel(centre) + " (which holds the point)";
  // The bounds are the first and last row and column of the study area, counted from 0, so a
  // search window that reaches over the edge takes no spot outside the grid.
  if (!SnapToBestCell(GridSpot{p.areaRows - centre.row, centre.column - 1}, search,
                      SnapBounds{0, p.areaRows - 1, 0, p.areaColumns - 1}, score, best)) {
    Stop("--lonlat " + request.text + ": no cell that runs" + around +
         " (--gauge-search widens the search).");
  }
  GaugePlacement placement;
  placement.cell = cellOf(best);
  placement.holding = centre;
  // The position is looked up again because the search hands back the spot alone. A cell found by
  // its score is one that runs, so the index is not negative.
  const std::size_t at = std::size_t(CellPosition(model, placement.cell.column, placement.cell.row));
  placement.areaKm2 = model.upstreamArea[at];
  placement.drainedCells = model.accumulation[at];
  // The larger of the two offsets, so a diagonal step counts as one: 2 columns and 3 rows away is
  // a distance of 3.
  placement.distanceCells = std::max(std::abs(placement.cell.column - centre.column),
                                     std::abs(placement.cell.row - centre.row));
  // The closest area within the search may still be far off, so it must also lie within a
  // percentage of the area asked for: 480 km2 for 500 asked is 100 * -20 / 500, a deviation of 4
  // percent. The first test keeps the division from a zero area, and the negated comparison
  // refuses a NaN too.
  if (request.areaKm2 > 0 &&
      !(std::fabs(100 * (placement.areaKm2 - request.areaKm2) / request.areaKm2) <= kGaugeAreaTolerance)) {
    Stop("--lonlat " + request.text + " --gauge-area " + General(request.areaKm2) + ": no cell that runs" +
         around + " has an upstream area within " + General(kGaugeAreaTolerance) +
         " % of it (the closest, cell " + CellLabel(placement.cell) + ", has " +
         Fixed(placement.areaKm2, 1) + " km2).");
  }
  // The messages are collected and not printed here, because every rank snaps the same gauges and
  // the text should appear once; RunForecast prints them on the writing rank.
  messages.push_back("note: " + SnapNote(point, placement));
  const std::string warning = FewCellsWarning(point, placement);
  if (!warning.empty()) messages.push_back("warning: " + warning);
  return placement.cell;
}

// Turns the requests into gauges in the order they were given. That order is the key to what
// follows: gauge g owns series g of the run and the g-th pair of staged files.
std::vector<ForecastGauge> ChooseGauges(const EnsembleModel& model,
                                        const std::vector<GaugeRequest>& requests, int search,
                                        std::vector<std::string>& messages) {
  std::vector<ForecastGauge> gauges;
  auto add = [&](int column, int row, const std::string& what) {
    ForecastGauge gauge{column, row, CellPosition(model, column, row)};
    // A cell asked for that does not run stops the program instead of being dropped, since a
    // missing gauge could otherwise pass unnoticed.
    if (gauge.position < 0) {
      Stop(what + ": the cell " + std::to_string(column) + "," + std::to_string(row) +
           " (column, row from 1 at the west and the south) is no simulated cell.");
    }
    // Two requests can end on one cell, for example a --lonlat that snaps onto a --cell. The
    // second is left out, because both would lead to the same file names.
    for (const ForecastGauge& known : gauges) {
      if (known.column == column && known.row == row) return;
    }
    gauges.push_back(gauge);
  };
  // The first two integers of a river's record are the column and row of its gauge cell, counted
  // as in ForecastGauge.
  auto riverGauge = [&](const RiverRecord& record) {
    return std::make_pair(record.integers[0], record.integers[1]);
  };
  // Without requests every listed river is tried, and one whose gauge cell does not run is passed
  // over; the same river named by --river would stop the program. The list may come out empty, and
  // the forecast is then written without gauge files.
  if (requests.empty()) {
    for (const RiverRecord& record : model.riverRecords) {
      const auto [column, row] = riverGauge(record);
      // 0 0: a basin without a gauge cell off the grid's ring.
      if ((column != 0 || row != 0) && CellPosition(model, column, row) >= 0) {
        add(column, row, "riverNumList.dat");
      }
    }
    return gauges;
  }
  for (const GaugeRequest& request : requests) {
    if (request.byPoint) {
      const GaugeCell cell = SnapForecastGauge(model, request, search, messages);
      add(cell.column, cell.row, "--lonlat " + request.text);
      continue;
    }
    if (!request.byRiver) {
      add(request.column, request.row, "--cell " + request.text);
      continue;
    }
    const RiverRecord* found = nullptr;
    for (const RiverRecord& record : model.riverRecords) {
      // The first record with the number is taken. The pointer looks into model.riverRecords,
      // which is const here and not changed while it is in use.
      if (record.riverNumber == request.river) found = &record;
      if (found) break;
    }
    if (!found) Stop("--river " + request.text + ": riverNumList.dat lists no river " + request.text + ".");
    const auto [column, row] = riverGauge(*found);
    add(column, row, "--river " + request.text);
  }
  return gauges;
}

std::string GaugeName(const ForecastGauge& gauge) {
  // Column 12, row 7 gives 12-7, the middle of forecast_12-7.csv. Names are unique within a
  // forecast because ChooseGauges keeps a cell once.
  return std::to_string(gauge.column) + "-" + std::to_string(gauge.row);
}

std::string PlumeTitle(const EnsembleModel& model, const ForecastGauge& gauge, int members) {
  const RunParameters& p = model.parameters;
  char text[200];
  // The centre functions are given the column and row from 0, hence the - 1, while the title shows
  // them from 1. snprintf bounds the text to the buffer, so a longer title would be cut and not
  // overrun it.
  std::snprintf(text, sizeof text, "Cell %d,%d (%.3f E, %.3f N), %.1f km#u2#d, %d members",
                gauge.column, gauge.row, CellCentreLongitude(p, gauge.column - 1),
                CellCentreLatitude(p, gauge.row - 1),
                double(model.upstreamArea[std::size_t(gauge.position)]), members);
  return text;
}

std::string PeriodList(const std::vector<int>& periods) {
  std::string list;
  // Periods 2, 5 and 10 give "rl_2, rl_5, rl_10", the separator going in front of each entry but
  // the first; no periods give an empty text.
  for (int period : periods) list += (list.empty() ? "rl_" : ", rl_") + std::to_string(period);
  return list;
}

// RUN_FOLDER/output/forecast, a folder of the forecasts alone, or --output DIR.
std::string ForecastFolder(const EnsembleOptions& options) {
  // Empty means that --output was not given, as the parser takes no empty folder name. RunForecast
  // tests the same emptiness to choose how much of the folder's earlier content is replaced, so
  // the two have to agree.
  if (!options.outputFolder.empty()) return options.outputFolder;
  return (std::filesystem::path(options.runFolder) / kOutputFolder / "forecast").string();
}

// The run and the inputs a forecast comes from.
std::string ForecastIdentity(const EnsembleOptions& options) {
  // Each input is named by its path as given together with a FileStamp, so that the record tells
  // apart forecasts from different rain, thresholds or starting states over one basin.
  std::string identity =
      RunIdentity(options.runFolder, {"topoData/riverNumList.dat", "topoData/modDem.bin", "topoData/flowDir.bin",
                                      "topoData/flowAcc.bin", "topoData/riverNum.bin"});
  identity += "; rain " + options.rain + ": " + FileStamp(options.rain);
  identity += "; thresholds " + options.thresholds + ": " + FileStamp(options.thresholds);
  // Added only when a state was given, so a cold start is recognisable by the lack of this part.
  if (!options.warmStart.empty()) identity += "; warm start " + options.warmStart + ": " + FileStamp(options.warmStart);
  return identity;
}

// What every process sets up before any member runs; the outputs are staged by
// the process that writes them.
struct ForecastJob {
  // The lists periods and levels run side by side: levels[t] is the grid of the return period
  // periods[t].
  ThresholdLevels thresholds;
  // Index of the --map-period in thresholds.periods, and so in the share grids made from them.
  // Set-up stops if it stays negative, so WriteForecast uses it unchecked.
  int mapIndex = -1;
  EnsembleRain rain;
  EnsembleModel model;
  // Their order is shared with the run's gaugeSeries and the staged file names and must not change
  // after set-up.
  std::vector<ForecastGauge> gauges;
  std::vector<std::string> gaugeMessages;  // notes and warnings about the gauges
  ForecastDescription forecast;
  // Filled on the writing rank alone, and dereferenced only there; on the other ranks it stays
  // empty.
  std::optional<StagedFiles> staged;
};

// Runs in full on every rank, as each needs its own model and rain; writes adds the console
// warning and the staging of files. The steps depend on one another: the rain gives the horizon,
// the model is loaded for that horizon, the gauges need the model's cells, and the file names need
// the gauges.
void SetUpForecast(ForecastJob& job, const EnsembleOptions& options, bool writes) {
  const RunParameters parameters = ReadEnsembleParameters(options.runFolder);
  if (writes) {
    const std::string cover = RainCoverProblem(parameters);
    if (!cover.empty()) std::cerr << ProgramMessage("runoff_ensemble", "warning: " + cover + ".") << std::flush;
  }
  job.thresholds = ReadThresholdLevels(options.thresholds, parameters);
  // Looked up right after the thresholds are read, so a map period that the file does not hold
  // stops the program before the rain and the model are loaded.
  job.mapIndex = PeriodIndex(job.thresholds, options.mapPeriod);
  if (job.mapIndex < 0) {
    Stop("--map-period " + std::to_string(options.mapPeriod) + ": " + options.thresholds +
         " holds no rl_" + std::to_string(options.mapPeriod) + " (it holds " +
         PeriodList(job.thresholds.periods) + ").");
  }
  // With the error code, is_directory answers false instead of throwing when the path cannot be
  // examined. Such a path then goes to ReadForecastFile as a file.
  std::error_code error;
  const bool memberFolder = std::filesystem::is_directory(options.rain, error);
  const RainStepReading& steps = options.rainSteps;
  // Options about time steps have a meaning for a forecast file alone, so they are refused with a
  // folder and not silently ignored. When both kinds are given, the message names the accumulation
  // option.
  if (memberFolder && (steps.accumulation != RainAccumulation::None || steps.disaggregateUniform)) {
    Stop(options.rain + " is a folder of members' hourly rain files; " +
         (steps.accumulation != RainAccumulation::None ? AccumulationOptionText(steps.accumulation)
                                                       : "--disaggregate uniform") +
         " reads a forecast file.");
  }
  job.rain = memberFolder ? ReadMemberFolder(options.rain, parameters, options.members, 24)
                          : ReadForecastFile(options.rain, options.runFolder, parameters,
                                             options.members, 24, steps);
  EnsembleModel& model = job.model;
  // The number of days comes from the rain just read, not from the run folder's own period.
  LoadEnsembleModel(model, options.runFolder, parameters, job.rain.days);
  job.gauges = ChooseGauges(model, options.gauges, options.gaugeSearch, job.gaugeMessages);
  ForecastDescription& forecast = job.forecast;
  forecast.parameters = model.parameters;
  // Rain without dates leaves a default date here, which a dated warm start may replace below.
  forecast.start = job.rain.dated ? job.rain.start : CivilDate{};
  if (!options.warmStart.empty()) {
    // The state is applied to the loaded model, so this has to follow LoadEnsembleModel and come
    // before the members run. The rain's date is passed along for the comparison with the state's.
    const WarmStart start = ApplyWarmStart(model, options.warmStart, job.rain.dated, job.rain.start);
    // The rain's own date has precedence. Without one, the forecast starts on the day after the
    // state: a state of 31 May gives 1 June.
    if (!job.rain.dated && start.dated) forecast.start = AddDays(start.stateDate, 1);
  }
  forecast.members = int(job.rain.members.size());
  forecast.warmStart = options.warmStart;
  forecast.thresholds = options.thresholds;
  forecast.history = options.commandLine;
  forecast.runFolder = options.runFolder;
  // The other ranks are done here and touch no output folder.
  if (!writes) return;

  const std::string folder = ForecastFolder(options);
  // Left until the inputs have been read and the gauges chosen, so a stop over any of those comes
  // before the output folder is prepared.
  PrepareOutputFolder(folder);
  const std::string mapName = "forecast_exceedance_rl_" + std::to_string(options.mapPeriod);
  // WriteForecast finds its files by their place in this list: 0 is the NetCDF file, 1 the map's
  // picture and 2 its GeoTIFF. An entry put in between would shift every later index.
  std::vector<std::string> names = {kForecastFile, mapName + ".png", mapName + ".tif"};
  for (const ForecastGauge& gauge : job.gauges) {
    // Gauge g, from 0, has its table at 3 + 2g and its picture at 4 + 2g, so the second gauge owns
    // entries 5 and 6.
    names.push_back("forecast_" + GaugeName(gauge) + ".csv");
    names.push_back("forecast_" + GaugeName(gauge) + ".png");
  }
  job.staged.emplace(folder, names);
}

// The statistics of every member's peaks, the tables and the pictures.
void WriteForecast(ForecastJob& job, const EnsembleRun& run, const EnsembleOptions& options) {
  const EnsembleModel& model = job.model;
  const ThresholdLevels& thresholds = job.thresholds;
  const ForecastDescription& forecast = job.forecast;
  const StagedFiles& staged = *job.staged;
  // One entry per grid cell in the stored order, holding the cell's position among the simulated
  // cells or a negative number where none runs. It is the bridge between the grids and the
  // per-position arrays of the run.
  const std::vector<std::int32_t>& slots = model.plan.resultSlots;
  const std::size_t positions = std::size_t(model.plan.Count());
  ForecastGrids grids;
  grids.periods = thresholds.periods;
  for (std::size_t t = 0; t < thresholds.periods.size(); ++t) {
    const std::vector<float>& level = thresholds.levels[t];
    // The levels are brought from the grid to the simulated cells, compared there with the
    // members' peaks, and the shares are spread back over the grid. A cell that does not run gets
    // a share of 0, not no data.
    std::vector<float> share = SpreadOnGrid(
        ExceedanceShares(run.peaks, GatherFromGrid(level, slots, positions)), slots, 0.0f);
    // A cell without a level has no share, whether it runs or not.
    for (std::size_t i = 0; i < share.size(); ++i) {
      if (level[i] == kNoData) share[i] = kNoData;
    }
    // Pushed in the order of the periods, so that shares[t] belongs to periods[t] and mapIndex
    // picks the right grid.
    grids.shares.push_back(std::move(share));
  }
  grids.percents = kForecastPercentiles;
  for (double percent : grids.percents) {
    // Here too a cell that does not run holds 0, as it carries no discharge in the model.
    grids.peaks.push_back(SpreadOnGrid(PeakPercentiles(run.peaks, percent), slots, 0.0f));
  }
  WriteForecastNetcdf(staged.temporaries[0], forecast, grids);

  // A copy, because the cut by upstream area belongs to the map alone; the grids in the NetCDF
  // file keep the small cells.
  std::vector<float> map = grids.shares[std::size_t(job.mapIndex)];
  for (std::size_t i = 0; i < map.size(); ++i) {
    const std::int32_t p = slots[i];
    // The sign is tested first, since a negative position cannot index upstreamArea. With a
    // minimum of 100 km2 a cell of 99.9 is left out and one of exactly 100 stays.
    if (p < 0 || double(model.upstreamArea[std::size_t(p)]) < options.minimumAreaKm2) map[i] = kNoData;
  }
  WriteExceedanceMap(staged.temporaries[1], staged.temporaries[2], forecast, map, options.mapPeriod);

  std::vector<std::string> memberNames;
  for (const MemberRain& member : job.rain.members) memberNames.push_back(member.name);
  const std::size_t hours = std::size_t(job.rain.days) * 24;
  const int columns = forecast.parameters.areaColumns;
  for (std::size_t g = 0; g < job.gauges.size(); ++g) {
    const ForecastGauge& gauge = job.gauges[g];
    WriteGaugeTable(staged.temporaries[3 + 2 * g], forecast.start, memberNames,
                    run.gaugeSeries[g].data(), hours);
    GaugePlume plume;
    plume.title = PlumeTitle(model, gauge, forecast.members);
    plume.members = forecast.members;
    plume.hours = hours;
    // The plume borrows the series without copying it, so run has to outlive the drawing, as it
    // does within this loop.
    plume.series = run.gaugeSeries[g].data();
    // The levels are stored from the southern row upwards, each row from the west. With 10
    // columns, column 3 of row 2 is slot 1 * 10 + 2 = 12.
    const std::size_t slot = std::size_t(gauge.row - 1) * std::size_t(columns) + std::size_t(gauge.column - 1);
    for (std::size_t t = 0; t < thresholds.periods.size(); ++t) {
      const float level = thresholds.levels[t][slot];
      // A return level that the cell lacks gets no line, so a plume may show fewer levels than the
      // thresholds file has periods.
      if (level != kNoData) plume.levels.emplace_back(thresholds.periods[t], level);
    }
    DrawPlume(staged.temporaries[4 + 2 * g], plume, forecast.start);
  }
}

// Runs phase on every rank; a stop on any of them is thrown on all (rank 0's text
// the one printed).
void OnEveryRank(MemberRanks& ranks, const std::function<void()>& phase) {
  // The stop is held back instead of leaving at once, because AgreeOnStop needs every rank to take
  // part; a rank that left early would keep the others waiting.
  std::optional<RunStop> stop;
  try {
    phase();
  } catch (const RunStop& stopped) {
    stop = stopped;
  }
  RunStop chosen;
  // Thrown also on ranks whose own phase went through, so that none carries on towards a gather
  // that the stopped rank would not join.
  if (AgreeOnStop(ranks, stop, chosen)) throw chosen;
}

}  // namespace

std::vector<std::string> RunForecast(const EnsembleOptions& options, std::ostream& console,
                                     std::ostream& notes, MemberRanks& ranks) {
  // Rank 0 does the staging, the messages and the files; the others compute and hand over their
  // members.
  const bool writes = ranks.rank == 0;
  ForecastJob job;
  OnEveryRank(ranks, [&] {
    // Checked inside the phase, so that a stop found here is shared with the other ranks like one
    // from set-up.
    CheckMemberRanks(ranks);
    SetUpForecast(job, options, writes);
  });
  if (writes) {
    // Printed only once every rank has been set up, so after a stop in set-up the notes do not
    // appear beside its message.
    for (const std::string& message : job.gaugeMessages) notes << ProgramMessage(kProgram.name, message);
    notes << std::flush;
  }
  const int members = job.forecast.members;
  const int days = job.rain.days;
  // Kept in the order of job.gauges, which is what lets WriteForecast read gaugeSeries[g] as the
  // series of gauge g.
  std::vector<std::int32_t> gaugePositions;
  for (const ForecastGauge& gauge : job.gauges) gaugePositions.push_back(gauge.position);
  ShowStage(writes && StandardErrorIsTerminal(), "runoff_ensemble",
            "running " + std::to_string(members) + " members over " + std::to_string(days) + " days");
  MemberRunOptions memberOptions;
  memberOptions.threads = options.threads;
  // The members fall into contiguous blocks, the first ranks taking one more when they do not
  // divide evenly: 10 members on 3 ranks are 4, 3 and 3.
  memberOptions.share = ShareOfMembers(members, ranks.rank, ranks.ranks);
  // Rank 0 holds a row for every member from the start: the others' come into it.
  memberOptions.rows = writes ? members : memberOptions.share.count;
  memberOptions.watch = WatchOtherRanks(ranks);
  EnsembleRun run;
  // A failed member on one rank raises the stop on all of them here, so the gather below is
  // reached with every share complete.
  OnEveryRank(ranks, [&] { run = RunEnsemble(job.model, job.rain, gaugePositions, memberOptions); });
  // Called by every rank, before the test of writes: the others send what rank 0 receives. The
  // last argument is the horizon in hours, 72 for 3 days.
  GatherMembers(ranks, run, members, std::size_t(days) * 24);
  // An empty list is the normal result on the other ranks and no sign of failure.
  if (!writes) return {};
  console << "Ran " << members << " members over " << days << " days from "
          << FormatDate(job.forecast.start);
  if (ranks.ranks > 1) console << " on " << ranks.ranks << " ranks";
  console << ", " << run.membersAtOnce << " at once on " << run.threadsPerMember
          << (run.threadsPerMember == 1 ? " core" : " cores") << " each\n";
  WriteForecast(job, run, options);
  // Comes after the last file is written, so a stop in WriteForecast happens before any of them
  // gets its final name.
  job.staged->Commit();
  // The forecast replaces the earlier one whole: in its own folder every other
  // file goes, in a folder of the user's those of the earlier forecast.
  std::vector<std::string> names;
  // The record takes bare file names, so the folder is stripped from each final path.
  for (const std::string& path : job.staged->finals) names.push_back(std::filesystem::path(path).filename().string());
  RecordOutputSet(ForecastFolder(options), kProgram.name, OutputSet{ForecastIdentity(options), "", names},
                  options.outputFolder.empty() ? SetReplacement::Whole : SetReplacement::Earlier);
  for (const std::string& path : job.staged->finals) console << "Wrote " << path << '\n';
  console << std::flush;
  return job.staged->finals;
}

std::vector<std::string> RunForecast(const EnsembleOptions& options, std::ostream& console,
                                     std::ostream& notes) {
  // For a caller in one process: nothing here starts MPI or sets a rank, and the work goes through
  // the same path as a job of several ranks.
  MemberRanks alone;
  return RunForecast(options, console, notes, alone);
}

// Reads the arguments from left to right into an EnsembleCommand and throws a usage error at the
// first one it cannot take. Files are not looked at here. Order matters for --gauge-area, which
// changes the gauge added just before it.
EnsembleCommand ParseEnsembleCommand(int argc, const char* const* argv) {
  CommandLine line = MakeCommandLine(argc, argv);
  EnsembleCommand command;
  EnsembleOptions& options = command.options;
  options.commandLine = CommandText(argc, argv);
  std::vector<std::string> operands;
  Argument argument;
  // An empty string marks an option as not yet given, so a second one is caught without a separate
  // flag. This holds because NonEmptyValue does not let an empty value through.
  auto once = [&](std::string& value, const Argument& option, std::string_view what) {
    if (!value.empty()) FailUsage(option.name + " given twice");
    value = NonEmptyValue(line, option, what);
  };
  while (NextArgument(line, argument)) {
    if (!IsOption(argument)) {
      operands.push_back(argument.value);
    } else if (IsHelpOrVersion(argument.name, command.request)) {
      // Returns at once, so arguments after --help or --version are not checked and missing
      // operands are not reported; a mistake in front of them still is.
      return command;
    } else if (argument.name == "--thresholds") {
      once(options.thresholds, argument, "a file name");
    } else if (argument.name == "--warm-start") {
      once(options.warmStart, argument, "a file name");
    } else if (argument.name == "--output") {
      once(options.outputFolder, argument, "a folder");
    } else if (TakeRainStepOption(line, argument, options.rainSteps)) {
    } else if (argument.name == "--members") {
      // A repeated --members simply replaces the earlier number, unlike the file options that go
      // through once.
      options.members = ParseWholeNumber(argument.name, OptionValue(line, argument), 1);
    } else if (argument.name == "--threads") {
      options.threads = ParseWholeNumber(argument.name, OptionValue(line, argument), 1);
    } else if (argument.name == "--cell") {
      GaugeRequest gauge;
      // The text is kept as typed beside the parsed numbers, so that a later stop can quote the
      // user's own words.
      gauge.text = OptionValue(line, argument);
      const WholePair pair = ParseWholePair(argument.name, gauge.text);
      gauge.column = pair.first;
      gauge.row = pair.second;
      options.gauges.push_back(gauge);
    } else if (argument.name == "--lonlat") {
      GaugeRequest gauge;
      gauge.byPoint = true;
      gauge.text = OptionValue(line, argument);
      const RealPair pair = ParseRealPair(argument.name, gauge.text);
      gauge.longitude = pair.first;
      gauge.latitude = pair.second;
      options.gauges.push_back(gauge);
    } else if (argument.name == "--gauge-area") {
      // Three cases are refused: no gauge so far, a last gauge that is not a point, and a point
      // that already has an area. So --lonlat followed by two --gauge-area options is a usage
      // error, and so is one with a --cell in between.
      if (options.gauges.empty() || !options.gauges.back().byPoint || options.gauges.back().areaKm2 > 0) {
        FailUsage("--gauge-area belongs to the --lonlat just before it, which is missing");
      }
      const std::string value = OptionValue(line, argument);
      const double area = ParseReal(argument.name, value);
      // Zero has to be refused, because an areaKm2 of 0 means elsewhere that no area was given:
      // the snap would fall back on flow accumulation.
      if (!(area > 0)) FailUsage("--gauge-area needs an area in km2 above 0, not " + value);
      options.gauges.back().areaKm2 = area;
    } else if (argument.name == "--gauge-search") {
      // 0 is a valid value and turns the snap off.
      options.gaugeSearch = ParseWholeNumber(argument.name, OptionValue(line, argument), 0, 1000);
    } else if (argument.name == "--river") {
      GaugeRequest gauge;
      gauge.byRiver = true;
      gauge.text = OptionValue(line, argument);
      gauge.river = ParseWholeNumber(argument.name, gauge.text, 0);
      options.gauges.push_back(gauge);
    } else if (argument.name == "--map-period") {
      options.mapPeriod = ParseWholeNumber(argument.name, OptionValue(line, argument), 2);
    } else if (argument.name == "--min-area") {
      options.minimumAreaKm2 = ParseArea(argument.name, OptionValue(line, argument));
    } else {
      FailUsage("unknown option " + argument.name);
    }
  }
  // Checked after the loop, as operands may stand before, between or after options. It has to come
  // before operands[0] and operands[1] are read, which rely on both being there.
  ExpectOperands(operands, {"RAIN", "RUN_FOLDER"});
  if (options.thresholds.empty()) FailUsage("--thresholds FILE is needed");
  options.rain = operands[0];
  options.runFolder = operands[1];
  return command;
}

namespace {

// The command line of each rank (ranks may be given their own, as mpirun allows):
// a usage error on any rank is one on every rank, and so is a rank asked for the
// help or the version while another is asked to run, so that no rank goes on to
// wait for one that has ended.
EnsembleCommand ParseOnEveryRank(MemberRanks& ranks, int argc, const char* const* argv) {
  // The parse result is held on each rank until all have compared theirs. The ranks then end the
  // same way, in a run or without one, though a rank asked for help still shows it.
  EnsembleCommand command;
  std::optional<UsageError> usage;
  try {
    command = ParseEnsembleCommand(argc, argv);
  } catch (const UsageError& error) {
    usage = error;
  }
  // A single process has nobody to agree with, so its own error is thrown on directly.
  if (!ranks.mpi) {
    if (usage) throw *usage;
    return command;
  }
  std::optional<RunStop> notRun;
  // AgreeOnStop carries a RunStop, so the usage message travels inside one and is turned back into
  // a UsageError below.
  if (usage) notRun = RunStop{usage->message};
  // A request for help or the version is no error, but it must keep the other ranks from running.
  // It is sent as a stop with an empty text, which is how the last line tells it from a usage
  // error.
  if (!usage && command.request != Request::Run) notRun = RunStop{};
  RunStop chosen;
  // False means that no rank had a reason not to run.
  if (!AgreeOnStop(ranks, notRun, chosen)) return command;
  // A rank's own error comes before the shared one, so each reports what was wrong with its own
  // command line.
  if (usage) throw *usage;
  if (command.request != Request::Run) return command;
  // Reached by a rank whose own command line was fit to run. If rank 1 was given --help and rank 0
  // a full command, rank 1 has returned its request above and rank 0 ends here with this message.
  throw UsageError{chosen.text.empty() ? "another rank of the job was asked for --help or --version"
                                       : chosen.text};
}

}  // namespace

// The ranks are opened outside and the option handling runs within them, since both the parsing
// and the forecast have to compare their stops with the other ranks.
int RunEnsembleProgram(int argc, const char* const* argv) {
  return RunOnMemberRanks([&](MemberRanks& ranks) {
    return RunOptionMode(kProgram, [&] {
      const EnsembleCommand command = ParseOnEveryRank(ranks, argc, argv);
      // Help and version are answered before RunForecast, so they need no run folder, rain or
      // thresholds.
      if (command.request != Request::Run) return ShowRequest(kProgram, command.request);
      RunForecast(command.options, std::cout, std::cerr, ranks);
      return 0;
    });
  });
}

}  // namespace runoff
