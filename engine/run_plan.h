// The cells the time loop runs, in compact form: for each, only what its steps
// need (the constants of its flow path and stage-discharge relation, its rain point,
// the discharge at its nodes), and who reads whose outflow. Values that are the same
// for every cell are held once, in LoopConstants.
//
// The cells are set up by the model's own operations (FindNearestRainPoint,
// InitHydraulics, InitFlowState, ClassifyCell) on a full record that lives only
// while the cell is set up, so that their constants are exactly those of the model.
#pragma once

#include <cstdint>
#include <vector>

#include "processing_levels.h"
#include "rain_grid.h"
#include "river_list.h"
#include "run_parameters.h"
#include "network_area.h"
#include "study_area.h"

namespace runoff {

// Where the values of a study-area cell come from, in the file order of the cells:
// a position of the plan (the slot of its means in a window), or one of these.
constexpr std::int32_t kNoDataSlot = -1;     // not selected: -9999
constexpr std::int32_t kNeverRunSlot = -2;   // selected, never simulated: 0
// The file order of a study-area cell (row x columns + column, the rows from the
// north) and back: the southernmost row comes first.
inline std::int64_t FrameIndexOf(std::int64_t cell, int rows, int columns) {
  return (rows - 1 - cell / columns) * std::int64_t(columns) + cell % columns;
}
inline std::int64_t CellOfFrameIndex(std::int64_t k, int rows, int columns) {
  return (rows - 1 - k / columns) * std::int64_t(columns) + k % columns;
}

// What the steps need of one cell (cell_grid.h names the fields).
struct LoopCell {
  double spaceStepLength = 0;
  double flowLength = 0;
  double flowWidth = 0;          // slope cells
  double saturatedVelocity = 0;  // slope cells
  double coefficient = 0;        // surfaceCoefficient of a slope cell, channelCoefficient of a channel cell
  float width = 0;
  std::int32_t rainPoint = -1;   // index into the rain grid's points; -1: no rain
  std::int32_t kind = kSlopeCell;
};

// The run parameters the steps read, the same for every cell.
struct LoopConstants {
  int spaceSteps = 0;
  int stepsPerHour = 0;
  int timeStepSeconds = 0;
  double differenceWeight = 0;
  double soilDepth = 0;
  double capillaryDepth = 0;
  double conductivityExponent = 0;
  double manningExponent = 0;
};
LoopConstants MakeLoopConstants(const RunParameters& parameters);

struct RunPlan {
  LoopConstants constants;
  std::vector<LoopCell> cells;    // by position in the order of the levels
  std::vector<double> nodeState;  // spaceSteps + 1 discharges per position
  std::vector<int> level;         // level index of each position
  std::vector<int> reader;        // position of the cell reading its outflow, or -1
  std::vector<int> sourceBegin;   // sources of position p: sources[sourceBegin[p] ..
  std::vector<int> sources;       //   sourceBegin[p + 1]), in upstream slot order
  std::vector<int> startOrder;    // positions without sources, branch by branch
  // For each study-area cell in the result files' order (south row first, west to
  // east): its position, kNoDataSlot or kNeverRunSlot.
  std::vector<std::int32_t> resultSlots;

  int Count() const { return int(cells.size()); }
  double* NodeState(int p) { return nodeState.data() + std::size_t(p) * std::size_t(constants.spaceSteps + 1); }
};

// Which cells run, in the order of the levels, and who reads whom: the plan before
// its cells are set up (RunPlan names the fields).
struct RunOrder {
  std::vector<int> level;
  std::vector<int> reader;
  std::vector<int> sourceBegin;
  std::vector<int> sources;
  std::vector<int> startOrder;
  std::vector<std::int64_t> cellOf;  // study-area index (row x columns + column) of each position
  std::vector<std::int32_t> resultSlots;

  int Count() const { return int(level.size()); }
};
RunOrder MakeRunOrder(const StudyArea& area, const RiverList& rivers, const ProcessingLevels& levels);
// From a network the order comes without its result slots, which only a process
// that writes whole frames needs (ResultSlotsOf gives them).
RunOrder MakeRunOrder(const NetworkArea& area, const RiverList& rivers, const ProcessingLevels& levels);
std::vector<std::int32_t> ResultSlotsOf(const NetworkArea& area, const RiverList& rivers, const RunOrder& order);

// The model's setup of the cell at position p (its full record as NetworkCell gives
// it), kept in the plan as the loop needs it.
void SetUpPlanCell(RunPlan& plan, int p, GridCell& cell, RainGrid& rainGrid, const RunParameters& parameters);

// The selected cells with a positive accumulation, set up, in the order of the levels
// (ascending accumulation, each level north to south and west to east).
RunPlan MakeRunPlan(const StudyArea& area, const RiverList& rivers, const ProcessingLevels& levels,
                    RainGrid& rainGrid, const RunParameters& parameters);

}  // namespace runoff
