#include "simulation.h"

#include <cerrno>
#include <cstring>
#include <iostream>
#include <limits>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "cell_grid.h"
#include "cell_hydraulics.h"
#include "level_pass_loop.h"
#include "processing_levels.h"
#include "option_mode.h"
#include "rain_cover.h"
#include "rain_grid.h"
#include "rain_window.h"
#include "result_files.h"
#include "river_list.h"
#include "run_parameters.h"
#include "run_plan.h"
#include "model_geometry.h"
#include "run_start.h"
#include "series_cells.h"
#include "stop.h"
#include "study_area.h"
#include "time_loop.h"

namespace runoff {

void CheckRunLength(const RunParameters& parameters) {
  // The hours of the run are counted in an int: a longer period cannot be run.
  if (parameters.durationDays > std::numeric_limits<int>::max() / 24) {
    Stop("param-event.dat: durationDays must be at most " +
         std::to_string(std::numeric_limits<int>::max() / 24) + ".");
  }
}

void CheckOutputFolder(bool create) {
  // A run named by a script makes its output folder; the plain run finds it there.
  if (create && mkdir("./output", 0777) != 0 && errno != EEXIST) {
    Stop(std::string("./output/ cannot be made: ") + std::strerror(errno) + ".");
  }
  // A long run must not find out at its end that its results cannot be written.
  struct stat status;
  if (stat("./output/", &status) != 0 || !S_ISDIR(status.st_mode) ||
      access("./output/", W_OK | X_OK) != 0) {
    Stop("./output/ cannot be written.");
  }
}

void CheckRainCover(const RunParameters& parameters, bool required, const char* program) {
  const RainCover cover = MeasureRainCover(parameters);
  if (cover.uncovered == 0) return;
  const std::string text = RainCoverText(cover) + "; write the rain of this area with prepare_rain or make_storm";
  if (required) Stop(text + ".");
  std::cerr << ProgramMessage(program, "warning: " + text + ".") << std::flush;
}

void PrintDuration(const RunParameters& parameters) {
  std::cout << "Total simulation time is " << parameters.durationDays << " days.\n" << std::endl;
}

ResultOutputs ChosenOutputs(const SimulationOptions& options, const RunParameters& parameters) {
  ResultOutputs outputs;
  outputs.hourlyGrids = options.hourlyGrids;
  if (options.seriesSource.empty()) return outputs;
  outputs.seriesCells = ReadSeriesCells(options.seriesSource, parameters);
  outputs.seriesFormat = options.seriesFormat;
  SeriesPlaces& places = outputs.seriesPlaces;
  places.start = FindRunStart(".", std::nullopt);
  if (options.seriesFormat != SeriesFormat::Netcdf) return outputs;
  for (const TableCell& cell : outputs.seriesCells) {
    places.longitudes.push_back(CellCentreLongitude(parameters, cell.column - 1));
    places.latitudes.push_back(CellCentreLatitude(parameters, cell.row - 1));
  }
  return outputs;
}

namespace {

// Nearest rain point, hydraulics, initial state and kind of every interior cell with
// a river number, north to south and west to east.
void SetUpCells(CellGrid& grid, RainGrid& rainGrid, const RunParameters& parameters) {
  for (GridCell& cell : grid.cells) {
    if (!IsSetUp(cell)) continue;
    FindNearestRainPoint(cell, rainGrid);
    InitHydraulics(cell, parameters);
    InitFlowState(cell, parameters.initialRunoffHeight);
    ClassifyCell(cell, parameters.channelAreaThreshold);
  }
}

void FormHourlyMeans(CellGrid& grid, const RiverList& rivers, const RunParameters& parameters) {
  for (GridCell& cell : grid.cells) {
    if (IsSelected(cell, rivers)) {
      cell.hourlyMeans = HourlyMeans(cell, parameters.durationDays, parameters.stepsPerHour);
    }
  }
}

// The model as written: every cell of the study area as a full record, one pass per
// level, each cell's outflow for the whole period, the files written at the end.
void RunInLevelPasses(const RunParameters& parameters, const RiverList& rivers,
                      const ResultOutputs& outputs) {
  CellGrid grid = CreateCellGrid(parameters.areaRows, parameters.areaColumns);
  RainGrid rainGrid = CreateRainGrid(parameters);
  LoadElevation(grid, parameters);
  LoadFlowNetwork(grid);
  BuildUpstreamLists(grid);
  SetUpCells(grid, rainGrid, parameters);
  const ProcessingLevels levels = BuildProcessingLevels(grid);
  PrintDuration(parameters);
  ReadRainFile(rainGrid, parameters.durationDays);
  RunTimeLoopInLevelPasses(grid, rivers, levels, parameters);
  FormHourlyMeans(grid, rivers, parameters);
  WriteResultFiles(grid, rivers, parameters, "./output/", outputs);
  for (GridCell& cell : grid.cells) {
    if (IsSetUp(cell)) ReleaseCellStorage(cell);
  }
}

// The same results in bounded memory: the study area in compact arrays until the
// cells that run are set up, then only those, run window by window on all cores
// while the rain is read and the results are written as the windows finish.
void RunScheduled(const RunParameters& parameters, const RiverList& rivers,
                  const SimulationOptions& options, const ResultOutputs& outputs) {
  StudyArea area = CreateStudyArea(parameters.areaRows, parameters.areaColumns);
  RainGrid rainGrid = CreateRainGrid(parameters, false);
  LoadStudyArea(area);
  const ProcessingLevels levels = BuildProcessingLevels(area.accumulation);
  RunPlan plan = MakeRunPlan(area, rivers, levels, rainGrid, parameters);
  area = StudyArea{};
  PrintDuration(parameters);

  CheckRainFile(rainGrid, parameters.durationDays);
  StateRun states;
  PrepareStateRun(states, options.state, parameters, outputs, plan);
  LoopOptions loop;
  loop.threads = options.threads;
  loop.windowDays = options.windowDays;
  loop.windowsAhead = options.windowsAhead;
  loop.counters = options.counters;
  loop.showProgress = options.showProgress;
  UseStateRun(states, loop);
  RainWindows rain;
  OpenRainWindows(rain, rainGrid, states.loopParameters.durationDays, WindowDays(loop) * 24,
                  WindowsAhead(loop) + 1);
  ResultFileSet results;
  OpenResultFileSet(results, "./output/", outputs, parameters.areaColumns);
  StartStateRun(states, rain, results);
  RunTimeLoop(plan, levels, states.loopParameters, rain, results, loop);
  EndStateLoop(states);
  CommitResultFiles(results);
  CommitStateRun(states);
}

}  // namespace

int RunSimulation(const SimulationOptions& options) {
  const RunParameters parameters = ReadRunParameters();
  CheckRunLength(parameters);
  CheckRainCover(parameters, options.requireRainCover, "runoff_simulation");
  CheckOutputFolder(options.createOutputFolder);
  const RiverList rivers = ReadRiverList();
  const ResultOutputs outputs = ChosenOutputs(options, parameters);
  if (options.levelPasses) {
    RunInLevelPasses(parameters, rivers, outputs);
  } else {
    RunScheduled(parameters, rivers, options, outputs);
  }
  return 0;
}

}  // namespace runoff
