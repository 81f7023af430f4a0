/*
 * Takes one basin from its input files to its result files, with each cell's means for the whole
 * period in memory at once. The run length, rain cover and output folder checks come before the
 * grid is created. The time loop then leaves outflow series in the cells, FormHourlyMeans reduces
 * them to hourly values, and WriteResultFiles copies those out.
 */
#include "cell_hydraulics.h"
#include "level_pass_loop.h"
#include "output_sinks.h"

namespace runoff {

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
    // Other cells keep empty means and are written as no data. A selected cell with an empty
    // outflow series gets zeros, 48 of them for a two-day run.
    if (IsSelected(cell, rivers)) {
      cell.hourlyMeans = HourlyMeans(cell, parameters.durationDays, parameters.stepsPerHour);
    }
  }
}

}  // namespace

void RunBasinInLevelPasses(const std::string& runFolder, const LoadOptions& options, const ResultOutputs& outputs,
                           const EngineLog& log) {
  const BasinFolder folder{runFolder};
  const RunParameters parameters = ReadRunParameters(InBasin(folder, kParameterFileName), log);
  CheckRunLength(parameters);
  if (options.checkRainCover || options.requireRainCover) CheckRainCover(parameters, options.requireRainCover, log);
  if (options.checkOutputFolder) CheckOutputFolder(folder, options.createOutputFolder);
  const RiverList rivers = ReadRiverList(InBasin(folder, std::string(kTopoFolder) + kRiverListFile), log);
  // The callback may still fill outputs, which is held by reference and read only when the results
  // are written.
  if (options.afterRivers) options.afterRivers(parameters, rivers);
  CellGrid grid = CreateCellGrid(parameters.areaRows, parameters.areaColumns);
  RainGrid rainGrid = CreateRainGrid(parameters);
  LoadElevation(grid, parameters, InBasin(folder, std::string(kTopoFolder) + kElevationRaster));
  LoadFlowNetwork(grid, InBasin(folder, kTopoFolder));
  BuildUpstreamLists(grid);
  SetUpCells(grid, rainGrid, parameters);
  const ProcessingLevels levels = BuildProcessingLevels(grid);
  Tell(log, LevelCountLine(levels));
  Tell(log, "Total simulation time is " + std::to_string(parameters.durationDays) + " days.\n\n");
  const char* rainName = RunRainFileName(folder.root);
  ReadRainFile(rainGrid, parameters.durationDays, {InBasin(folder, rainName), ShownInBasin(rainName)}, log);
  RunTimeLoopInLevelPasses(grid, rivers, levels, parameters, log);
  FormHourlyMeans(grid, rivers, parameters);
  WriteResultFiles(grid, rivers, parameters, InBasin(folder, kOutputFolder), ShownInBasin(kOutputFolder), outputs,
                   log);
  // Storage can go only now, because WriteResultFiles reads hourlyMeans from the cells.
  for (GridCell& cell : grid.cells) {
    if (IsSetUp(cell)) ReleaseCellStorage(cell);
  }
}

}  // namespace runoff
