#include "level_pass_loop.h"


#include "cell_hydraulics.h"
#include "engine.h"
#include "kinematic_wave.h"
#include "rain_grid.h"
#include "time_loop.h"

namespace runoff {

void SimulateCell(GridCell& cell, const RunParameters& parameters, std::string& warnings) {
  for (int day = 1; day <= parameters.durationDays; ++day) {
    for (int hour = 1; hour <= 24; ++hour) {
      UpdateLateralInflow(cell, day, hour);
      for (int step = 0; step < parameters.stepsPerHour; ++step) {
        if (cell.kind == kChannelCell) {
          ChannelKinematicStep(cell, day, hour, step);
        } else if (cell.kind == kSlopeCell) {
          SlopeKinematicStep(cell, day, hour, step, warnings);
        }
      }
    }
  }
}

void RunTimeLoopInLevelPasses(CellGrid& grid, const RiverList& rivers, const ProcessingLevels& levels,
                 const RunParameters& parameters, const EngineLog& log) {
  Tell(log, "Runoff simulation starts.\n");
  const int levelCount = static_cast<int>(levels.levels.size());
  std::string warnings;
  for (int k = 0; k < levelCount; ++k) {
    Tell(log, ProgressLine(k, levelCount));
    for (GridCell& cell : grid.cells) {
      if (cell.flowAccumulation != levels.levels[k] || !IsSelected(cell, rivers)) continue;
      SimulateCell(cell, parameters, warnings);
      if (!warnings.empty()) {
        Tell(log, warnings);
        warnings.clear();
      }
    }
  }
  Tell(log, "\nRunoff simulation ends.\n");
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

}  // namespace

void RunBasinInLevelPasses(const std::string& runFolder, const LoadOptions& options, const ResultOutputs& outputs,
                           const EngineLog& log) {
  const BasinFolder folder{runFolder};
  const RunParameters parameters = ReadRunParameters(InBasin(folder, kParameterFileName), log);
  CheckRunLength(parameters);
  if (options.checkOutputFolder) CheckOutputFolder(folder);
  const RiverList rivers = ReadRiverList(InBasin(folder, std::string(kTopoFolder) + kRiverListFile), log);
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
  ReadRainFile(rainGrid, parameters.durationDays, {InBasin(folder, kRainFile), ShownInBasin(kRainFile)}, log);
  RunTimeLoopInLevelPasses(grid, rivers, levels, parameters, log);
  FormHourlyMeans(grid, rivers, parameters);
  WriteResultFiles(grid, rivers, parameters, InBasin(folder, kOutputFolder), ShownInBasin(kOutputFolder), outputs,
                   log);
  for (GridCell& cell : grid.cells) {
    if (IsSetUp(cell)) ReleaseCellStorage(cell);
  }
}

}  // namespace runoff
