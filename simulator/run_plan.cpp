/*
 * Turns the study area into the compact plan that the time loop runs on. The cells of listed
 * rivers with a positive accumulation get consecutive positions, ordered by processing level and
 * then by grid index; each is set up once and reduced to the values the loop needs. The plan then
 * links the cells by position, as sources and reader, lists the cells that can start at once, and
 * maps every grid cell to the slot its result comes from. Later steps index by the positions that
 * earlier ones assign, so their order is fixed.
 */
#include "run_plan.h"

#include <algorithm>
#include <new>

#include "cell_hydraulics.h"
#include "result_files.h"
#include "stop.h"

namespace runoff {

namespace {

// The model's setup of one cell, kept as the loop needs it.
void SetUpPlanCell(RunPlan& plan, int p, const StudyArea& area, int row, int column,
                   RainGrid& rainGrid, const RunParameters& parameters) {
  GridCell below;
  GridCell cell = NetworkCell(area, row, column, parameters, below);
  FindNearestRainPoint(cell, rainGrid);
  InitHydraulics(cell, parameters, false);
  InitFlowState(cell, parameters.initialRunoffHeight);
  // Must run before the copy below, which picks the channel or the surface coefficient by
  // cell.kind.
  ClassifyCell(cell, parameters.channelAreaThreshold);

  LoopCell& out = plan.cells[std::size_t(p)];
  out.spaceStepLength = cell.spaceStepLength;
  out.flowLength = cell.flowLength;
  out.flowWidth = cell.flowWidth;
  out.saturatedVelocity = cell.saturatedVelocity;
  out.coefficient = cell.kind == kChannelCell ? cell.channelCoefficient : cell.surfaceCoefficient;
  out.width = cell.width;
  // The pointer to the rain point is stored as an index into rainGrid.points, -1 when the cell has
  // none. The index is only meaningful for a rain grid that keeps its points in this order.
  out.rainPoint = cell.rainPoint ? std::int32_t(cell.rainPoint - rainGrid.points.data()) : -1;
  out.kind = cell.kind;
  // The initial discharge fills the stretch of plan.nodeState that belongs to cell p, so nodeState
  // must have its full size before the first call.
  std::copy(cell.dischargeOld.begin(), cell.dischargeOld.end(), plan.NodeState(p));
}

void OrderStarts(RunPlan& plan) {
  // Start cells branch by branch: a depth-first walk from each outlet (a cell that
  // nobody reads) up through its sources, so that neighbouring headwaters start
  // close together and their outflow is read and freed soon.
  const int count = plan.Count();
  std::vector<int> stack;
  for (int root = 0; root < count; ++root) {
    if (plan.reader[std::size_t(root)] >= 0) continue;
    stack.push_back(root);
    while (!stack.empty()) {
      int p = stack.back();
      stack.pop_back();
      // An empty source range marks a cell that waits for no other and can start the run.
      if (plan.sourceBegin[p] == plan.sourceBegin[p + 1]) plan.startOrder.push_back(p);
      // Pushed last to first, so that the first source is popped, and its whole branch walked,
      // before the next one. The walk ends because each source has a smaller position than its
      // reader.
      for (int s = plan.sourceBegin[p + 1] - 1; s >= plan.sourceBegin[p]; --s) {
        stack.push_back(plan.sources[s]);
      }
    }
  }
}

}  // namespace

LoopConstants MakeLoopConstants(const RunParameters& parameters) {
  LoopConstants k;
  k.spaceSteps = parameters.spaceStep;
  k.stepsPerHour = parameters.stepsPerHour;
  k.timeStepSeconds = parameters.timeStepSeconds;
  k.differenceWeight = parameters.differenceWeight;
  k.soilDepth = parameters.soilDepth;
  k.capillaryDepth = parameters.capillaryDepth;
  k.conductivityExponent = parameters.conductivityExponent;
  k.manningExponent = kManningExponent;
  return k;
}

RunPlan MakeRunPlan(const StudyArea& area, const RiverList& rivers, const ProcessingLevels& levels,
                    RainGrid& rainGrid, const RunParameters& parameters) {
  RunPlan plan;
  // Comes first because spaceSteps decides how many nodes per cell are allocated below.
  plan.constants = MakeLoopConstants(parameters);
  const std::vector<int>& values = levels.levels;
  const std::size_t cellCount = area.elevation.size();
  try {
    // Selected cells with a positive accumulation, bucketed by level in grid order:
    // the order in which the level passes run them.
    std::vector<std::int32_t> positionOf(cellCount, -1);
    std::vector<int> perLevel(values.size() + 1, 0);
    for (int r = 0; r < area.rows; ++r) {
      for (int c = 0; c < area.columns; ++c) {
        const std::size_t i = area.Index(r, c);
        if (area.accumulation[i] <= 0 || !area.IsSetUp(r, c) || !IsListed(rivers, area.riverNumber[i])) {
          continue;
        }
        // Needs the levels in ascending order, with the largest no smaller than any accumulation
        // selected here; otherwise found would be the end and the count below would fall outside
        // perLevel.
        auto found = std::lower_bound(values.begin(), values.end(), area.accumulation[i]);
        positionOf[i] = std::int32_t(found - values.begin());  // the level for now
        ++perLevel[std::size_t(positionOf[i]) + 1];
      }
    }
    // Counts become start positions. With 4, 2 and 1 cells on three levels, perLevel goes from 0,
    // 4, 2, 1 to 0, 4, 6, 7: level 1 starts at position 4, and the last entry is the number of
    // cells.
    for (std::size_t k = 1; k < perLevel.size(); ++k) perLevel[k] += perLevel[k - 1];
    const int count = perLevel.back();
    plan.cells.resize(std::size_t(count));
    plan.level.resize(std::size_t(count));
    plan.nodeState.resize(std::size_t(count) * std::size_t(plan.constants.spaceSteps + 1));
    std::vector<std::int64_t> cellOf(static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < cellCount; ++i) {
      if (positionOf[i] < 0) continue;
      const int level = positionOf[i];
      // perLevel[level] now serves as the next free position of its level. Going through the grid
      // in index order keeps the cells of one level in that order.
      const int p = perLevel[std::size_t(level)]++;
      plan.level[std::size_t(p)] = level;
      cellOf[std::size_t(p)] = std::int64_t(i);
      // From here on positionOf holds the position in the plan instead of the level; -1 still
      // means that the cell does not run.
      positionOf[i] = p;
    }

    plan.reader.assign(std::size_t(count), -1);
    plan.sourceBegin.assign(std::size_t(count) + 1, 0);
    for (int p = 0; p < count; ++p) {
      // Undoes the row-by-row grid index: with 10 columns, index 25 is row 2, column 5.
      const int row = int(cellOf[std::size_t(p)] / area.columns);
      const int column = int(cellOf[std::size_t(p)] % area.columns);
      SetUpPlanCell(plan, p, area, row, column, rainGrid, parameters);
      // The sources of cell p lie in plan.sources from sourceBegin[p] up to, but not including,
      // sourceBegin[p + 1]. This works because the cells are visited in position order and append
      // only their own sources.
      plan.sourceBegin[std::size_t(p)] = int(plan.sources.size());
      const UpstreamSlots upstream = UpstreamOf(area, row, column);
      for (int k = 0; k < upstream.count; ++k) {
        const int q = positionOf[std::size_t(upstream.cells[std::size_t(k)])];
        // Leaves out upstream cells that do not run (-1) and those placed at or after p, so links
        // only lead from lower to higher positions and cannot form a cycle.
        if (q >= 0 && q < p) {  // runs before this cell
          plan.sources.push_back(q);
          plan.reader[std::size_t(q)] = p;
        }
      }
    }
    // Closes the range of the last cell; OrderStarts reads sourceBegin[p + 1] for it.
    plan.sourceBegin[std::size_t(count)] = int(plan.sources.size());
    OrderStarts(plan);

    plan.resultSlots.reserve(cellCount);
    // One slot per grid cell, from the last row down to row 0. A cell that is not set up or not on
    // a listed river gets kNoDataSlot; one that is selected but has no positive accumulation gets
    // kNeverRunSlot.
    for (int r = area.rows - 1; r >= 0; --r) {
      for (int c = 0; c < area.columns; ++c) {
        const std::size_t i = area.Index(r, c);
        if (!area.IsSetUp(r, c) || !IsListed(rivers, area.riverNumber[i])) {
          plan.resultSlots.push_back(kNoDataSlot);
        } else {
          plan.resultSlots.push_back(positionOf[i] >= 0 ? positionOf[i] : kNeverRunSlot);
        }
      }
    }
  } catch (const std::bad_alloc&) {
    Stop("Not enough memory for the simulation.");
  }
  return plan;
}

}  // namespace runoff
