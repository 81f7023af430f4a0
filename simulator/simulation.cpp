#include "simulation.h"

#include <iostream>
#include <sys/stat.h>
#include <unistd.h>

#include "cell_grid.h"
#include "cell_hydraulics.h"
#include "processing_levels.h"
#include "rain_grid.h"
#include "result_files.h"
#include "river_list.h"
#include "run_parameters.h"
#include "stop.h"
#include "level_pass_loop.h"
#include "time_loop.h"

namespace {

void CheckOutputFolder() {
  // A long run must not find out at its end that its results cannot be written.
  struct stat status;
  if (stat("./output/", &status) != 0 || !S_ISDIR(status.st_mode) ||
      access("./output/", W_OK | X_OK) != 0) {
    Stop("./output/ cannot be written.");
  }
}

// Nearest rain point, hydraulics, initial state and kind of every interior cell with
// a river number, north to south and west to east.
void SetUpCells(CellGrid& grid, RainGrid& rainGrid, const RunParameters& parameters,
                bool allocateOutflow) {
  for (GridCell& cell : grid.cells) {
    if (!IsSetUp(cell)) continue;
    FindNearestRainPoint(cell, rainGrid);
    InitHydraulics(cell, parameters, allocateOutflow);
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

}  // namespace

int RunSimulation(const SimulationOptions& options) {
  const RunParameters parameters = ReadRunParameters();
  CheckOutputFolder();
  const RiverList rivers = ReadRiverList();

  CellGrid grid = CreateCellGrid(parameters.areaRows, parameters.areaColumns);
  RainGrid rainGrid = CreateRainGrid(parameters);
  LoadElevation(grid, parameters);
  LoadFlowNetwork(grid);
  BuildUpstreamLists(grid);
  SetUpCells(grid, rainGrid, parameters, options.levelPasses);
  const ProcessingLevels levels = BuildProcessingLevels(grid);
  std::cout << "Total simulation time is " << parameters.durationDays << " days.\n" << std::endl;

  ReadRainFile(rainGrid, parameters.durationDays);
  if (options.levelPasses) {
    RunTimeLoopInLevelPasses(grid, rivers, levels, parameters);
    FormHourlyMeans(grid, rivers, parameters);
  } else {
    RunTimeLoop(grid, rivers, levels, parameters, options.threads, options.counters,
                options.showProgress);
  }
  WriteResultFiles(grid, rivers, parameters);
  for (GridCell& cell : grid.cells) {
    if (IsSetUp(cell)) ReleaseCellStorage(cell);
  }
  return 0;
}
