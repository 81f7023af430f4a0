/*
 * Turns a network and its selected rivers into arrays indexed by position, the place of a cell in
 * the run order. OrderOf sorts the cells by level and links each to the sources that run before
 * it, then OrderStarts picks the cells to begin with. SlotsOf maps the result files' cells back to
 * positions. MakeRunPlan builds that order first, sets up the cells from it, and then moves its
 * arrays into the plan.
 */
#include "run_plan.h"

#include <algorithm>
#include <new>

#include "cell_hydraulics.h"
#include "stop.h"

namespace runoff {

namespace {

// Needs reader and sourceBegin complete, including the closing entry of sourceBegin. Sources have
// lower positions than their reader, so the walk cannot circle, and as a cell feeds one reader at
// most it needs no visited marks.
void OrderStarts(RunOrder& plan) {
  // Start cells branch by branch: a depth-first walk from each outlet (a cell that
  // nobody reads) up through its sources, so that neighbouring headwaters start
  // close together and their outflow is read and freed soon.
  const int count = plan.Count();
  int starts = 0;
  // Equal neighbouring entries mean no sources. With sourceBegin 0, 0, 0, 2, positions 0 and 1 are
  // starts and position 2 reads two cells.
  for (int p = 0; p < count; ++p) starts += plan.sourceBegin[std::size_t(p)] == plan.sourceBegin[std::size_t(p) + 1];
  plan.startOrder.reserve(std::size_t(starts));
  std::vector<int> stack;
  for (int root = 0; root < count; ++root) {
    if (plan.reader[std::size_t(root)] >= 0) continue;
    stack.push_back(root);
    while (!stack.empty()) {
      int p = stack.back();
      stack.pop_back();
      if (plan.sourceBegin[p] == plan.sourceBegin[p + 1]) plan.startOrder.push_back(p);
      // Pushed last to first, so that the stack gives the first source in slot order back first.
      for (int s = plan.sourceBegin[p + 1] - 1; s >= plan.sourceBegin[p]; --s) {
        stack.push_back(plan.sources[s]);
      }
    }
  }
}

}  // namespace

// The Manning exponent is the model's constant; the other values come from the run's parameters.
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

namespace {

// The river number is looked up only for a cell that is set up.
bool IsSelectedCell(const StudyArea& area, const RiverList& rivers, int row, int column) {
  return area.IsSetUp(row, column) && IsListed(rivers, area.riverNumber[area.Index(row, column)]);
}
// A NetworkArea answers for the river selection itself, so the list is not used here; the
// parameter keeps both overloads callable from the templates.
bool IsSelectedCell(const NetworkArea& area, const RiverList&, int row, int column) {
  return area.IsSetUp(row, column) && area.IsListedAt(area.Index(row, column));
}

// The order of one network (StudyArea or NetworkArea): the same operations on both.
template <typename Network>
RunOrder OrderOf(const Network& area, const RiverList& rivers, const ProcessingLevels& levels) {
  // A counting sort in two passes over the grid, followed by a pass that links the sorted cells.
  // Positions grow with the level, and within a level they keep grid order.
  RunOrder order;
  const std::vector<int>& values = levels.levels;
  const std::size_t cellCount = std::size_t(area.rows) * std::size_t(area.columns);
  // Selected cells with a positive accumulation, bucketed by level in grid order:
  // the order in which the level passes run them.
  std::vector<std::int32_t> positionOf(cellCount, -1);
  // The count of level L is kept at L + 1, so that the running sum leaves the first position of
  // level L at L. Levels with 2, 1 and 1 cells give 0, 2, 1, 1 and then 0, 2, 3, 4.
  std::vector<int> perLevel(values.size() + 1, 0);
  for (int r = 0; r < area.rows; ++r) {
    for (int c = 0; c < area.columns; ++c) {
      const std::size_t i = area.Index(r, c);
      if (area.accumulation[i] <= 0 || !IsSelectedCell(area, rivers, r, c)) continue;
      // Relies on the levels being ascending and containing the accumulation of each selected
      // cell; the index found is then that cell's own level.
      auto found = std::lower_bound(values.begin(), values.end(), area.accumulation[i]);
      positionOf[i] = std::int32_t(found - values.begin());  // the level for now
      ++perLevel[std::size_t(positionOf[i]) + 1];
    }
  }
  for (std::size_t k = 1; k < perLevel.size(); ++k) perLevel[k] += perLevel[k - 1];
  const int count = perLevel.back();
  order.level.resize(std::size_t(count));
  order.cellOf.resize(std::size_t(count));
  // Each entry of positionOf changes here from level to final position. Taking perLevel's entry
  // and advancing it hands out the level's positions one after another.
  for (std::size_t i = 0; i < cellCount; ++i) {
    if (positionOf[i] < 0) continue;
    const int level = positionOf[i];
    const int p = perLevel[std::size_t(level)]++;
    order.level[std::size_t(p)] = level;
    order.cellOf[std::size_t(p)] = std::int64_t(i);
    positionOf[i] = p;
  }

  order.reader.assign(std::size_t(count), -1);
  order.sourceBegin.assign(std::size_t(count) + 1, 0);
  order.sources.reserve(std::size_t(count));  // a cell feeds one reader at most
  for (int p = 0; p < count; ++p) {
    const int row = int(order.cellOf[std::size_t(p)] / area.columns);
    const int column = int(order.cellOf[std::size_t(p)] % area.columns);
    // Recorded before the cell's sources are added, so a cell without sources gets an empty range.
    order.sourceBegin[std::size_t(p)] = int(order.sources.size());
    const UpstreamSlots upstream = UpstreamOf(area, row, column);
    for (int k = 0; k < upstream.count; ++k) {
      const int q = positionOf[std::size_t(upstream.cells[std::size_t(k)])];
      // Cells that do not run have -1. An upstream cell at a later position has no outflow ready
      // when this cell runs, so it is not linked; unless another cell reads it, its reader stays
      // -1 and it is an outlet for OrderStarts.
      if (q >= 0 && q < p) {  // runs before this cell
        order.sources.push_back(q);
        order.reader[std::size_t(q)] = p;
      }
    }
  }
  // Closes the range of the last position, so that sourceBegin[p + 1] can be read for it too.
  order.sourceBegin[std::size_t(count)] = int(order.sources.size());
  positionOf = {};
  order.sources.shrink_to_fit();
  OrderStarts(order);
  return order;
}

template <typename Network>
std::vector<std::int32_t> SlotsOf(const Network& area, const RiverList& rivers, const RunOrder& order) {
  // Fills the whole frame with the two markers first, then writes positions over the cells that
  // run. A selected cell without a positive accumulation thus keeps kNeverRunSlot.
  std::vector<std::int32_t> slots;
  slots.reserve(std::size_t(area.rows) * std::size_t(area.columns));
  for (int r = area.rows - 1; r >= 0; --r) {
    for (int c = 0; c < area.columns; ++c) {
      slots.push_back(IsSelectedCell(area, rivers, r, c) ? kNeverRunSlot : kNoDataSlot);
    }
  }
  // With 3 rows and 4 columns, cell 1 (north row, second column) goes to (3 - 1 - 0) * 4 + 1 = 9.
  for (int p = 0; p < order.Count(); ++p) slots[std::size_t(FrameIndexOf(order.cellOf[std::size_t(p)], area.rows, area.columns))] = p;
  return slots;
}

}  // namespace

RunOrder MakeRunOrder(const StudyArea& area, const RiverList& rivers, const ProcessingLevels& levels) {
  try {
    RunOrder order = OrderOf(area, rivers, levels);
    order.resultSlots = SlotsOf(area, rivers, order);
    return order;
  } catch (const std::bad_alloc&) {
    Stop("Not enough memory for the simulation.");
  }
}

RunOrder MakeRunOrder(const NetworkArea& area, const RiverList& rivers, const ProcessingLevels& levels) {
  try {
    return OrderOf(area, rivers, levels);
  } catch (const std::bad_alloc&) {
    Stop("Not enough memory for the simulation.");
  }
}

std::vector<std::int32_t> ResultSlotsOf(const NetworkArea& area, const RiverList& rivers, const RunOrder& order) {
  try {
    return SlotsOf(area, rivers, order);
  } catch (const std::bad_alloc&) {
    Stop("Not enough memory for the simulation.");
  }
}

RunPlan MakeRunPlan(const StudyArea& area, const RiverList& rivers, const ProcessingLevels& levels,
                    RainGrid& rainGrid, const RunParameters& parameters) {
  RunOrder order = MakeRunOrder(area, rivers, levels);
  RunPlan plan;
  // Set before the node state is sized, as both the size and NodeState depend on spaceSteps.
  plan.constants = MakeLoopConstants(parameters);
  try {
    const int count = int(order.level.size());
    plan.cells.resize(std::size_t(count));
    // With 3 space steps a position has 4 nodes, and position 5 starts at element 20.
    plan.nodeState.resize(std::size_t(count) * std::size_t(plan.constants.spaceSteps + 1));
    for (int p = 0; p < count; ++p) {
      const int row = int(order.cellOf[std::size_t(p)] / area.columns);
      const int column = int(order.cellOf[std::size_t(p)] % area.columns);
      GridCell below;
      GridCell cell = NetworkCell(area, row, column, parameters, below);
      SetUpPlanCell(plan, p, cell, rainGrid, parameters);
    }
  } catch (const std::bad_alloc&) {
    Stop("Not enough memory for the simulation.");
  }
  // Moved only now, because the loop above still works from the order. Its cellOf is not kept; a
  // position's cell can be found again from resultSlots.
  plan.level = std::move(order.level);
  plan.reader = std::move(order.reader);
  plan.sourceBegin = std::move(order.sourceBegin);
  plan.sources = std::move(order.sources);
  plan.startOrder = std::move(order.startOrder);
  plan.resultSlots = std::move(order.resultSlots);
  return plan;
}

// Writes only to position p, whose place in cells and nodeState must already exist.
void SetUpPlanCell(RunPlan& plan, int p, GridCell& cell, RainGrid& rainGrid, const RunParameters& parameters) {
  FindNearestRainPoint(cell, rainGrid);
  InitHydraulics(cell, parameters, false);
  InitFlowState(cell, parameters.initialRunoffHeight);
  ClassifyCell(cell, parameters.channelAreaThreshold);

  LoopCell& out = plan.cells[std::size_t(p)];
  out.spaceStepLength = cell.spaceStepLength;
  out.flowLength = cell.flowLength;
  out.flowWidth = cell.flowWidth;
  out.saturatedVelocity = cell.saturatedVelocity;
  // Read after ClassifyCell, since the kind decides which of the two coefficients the steps use.
  out.coefficient = cell.kind == kChannelCell ? cell.channelCoefficient : cell.surfaceCoefficient;
  out.width = cell.width;
  // Turns the pointer into an index, which requires that it points into rainGrid.points. No rain
  // point gives -1.
  out.rainPoint = cell.rainPoint ? std::int32_t(cell.rainPoint - rainGrid.points.data()) : -1;
  out.kind = cell.kind;
  // The full record must hold no more than spaceSteps + 1 discharges, or the copy would run into
  // the next position's nodes.
  std::copy(cell.dischargeOld.begin(), cell.dischargeOld.end(), plan.NodeState(p));
}

}  // namespace runoff
