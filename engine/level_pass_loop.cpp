/*
 * Runs the whole period for one selected cell after another, scanning the full grid once per
 * level. A cell goes through its last step before the next one starts, so with ascending levels
 * the cells of smaller accumulation are already finished when a cell of a higher level reads their
 * outflow.
 */
#include "level_pass_loop.h"


#include "kinematic_wave.h"
#include "rain_grid.h"
#include "time_loop.h"

namespace runoff {

void SimulateCell(GridCell& cell, const RunParameters& parameters, std::string& warnings) {
  for (int day = 1; day <= parameters.durationDays; ++day) {
    for (int hour = 1; hour <= 24; ++hour) {
      // Rain is hourly, so the inflow pair is formed once, ahead of the steps of the hour.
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
      // Told right after the cell, so that warnings appear under the progress line of its level;
      // without the clear they would be told again after the next cell.
      if (!warnings.empty()) {
        Tell(log, warnings);
        warnings.clear();
      }
    }
  }
  Tell(log, "\nRunoff simulation ends.\n");
}

}  // namespace runoff
