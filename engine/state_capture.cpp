/*
 * Keeps the end-of-window values of cells while the loop goes on to later windows. The arrays form
 * a ring over windows: OpenDayCapture sizes them, CaptureCell fills one cell's place, and the
 * Captured functions give a window's block by position.
 */
#include "state_capture.h"

#include <algorithm>
#include <new>

#include "cell_grid.h"
#include "rain_grid.h"
#include "run_state.h"
#include "stop.h"

namespace runoff {

// keepNodes must be set before this call, as it decides whether nodes and inflow get any room.
// slots must be positive, since windows are taken modulo it.
void OpenDayCapture(DayCapture& capture, const RunPlan& plan, int slots) {
  const std::size_t count = std::size_t(plan.Count());
  capture.slots = slots;
  capture.perCell = std::size_t(plan.constants.spaceSteps) + 1;
  try {
    capture.held.assign(std::size_t(slots) * count, 0.0);
    if (capture.keepNodes) {
      capture.nodes.assign(std::size_t(slots) * count * capture.perCell, 0.0);
      capture.inflow.assign(std::size_t(slots) * count, 0.0);
    }
  } catch (const std::bad_alloc&) {
    Stop("Not enough memory for the simulation.");
  }
}

// To be called when the cell has done the window's last step and before its next one changes its
// nodes. With 3 slots, window 7 goes to slot 1 and replaces window 4, which must have been used by
// then.
void CaptureCell(DayCapture& capture, const RunPlan& plan, const RainWindows& rain, int p, int window,
                 int lastHour) {
  const std::size_t count = std::size_t(plan.Count());
  const std::size_t slot = std::size_t(window % capture.slots);
  const double* nodes = plan.nodeState.data() + std::size_t(p) * capture.perCell;
  const LoopCell& cell = plan.cells[std::size_t(p)];
  capture.held[slot * count + std::size_t(p)] = CellWaterHeld(cell, plan.constants, nodes);
  if (!capture.keepNodes) return;
  // With 10 cells of 4 nodes, position 2 in slot 1 starts at (10 + 2) * 4 = 48.
  std::copy(nodes, nodes + capture.perCell, capture.nodes.begin() + std::ptrdiff_t((slot * count + std::size_t(p)) * capture.perCell));
  // The lateral inflow the cell's last hour had, as the solver formed it.
  const float lastRain = cell.rainPoint >= 0 ? WindowRain(rain, window, lastHour, cell.rainPoint) : 0.0f;
  capture.inflow[slot * count + std::size_t(p)] = LateralInflow(lastRain, cell.width, cell.flowLength);
}

// The cell count comes from held, which is filled with or without keepNodes. The nodes themselves
// exist only with it.
const double* CapturedNodes(const DayCapture& capture, int window) {
  const std::size_t count = capture.held.size() / std::size_t(capture.slots);
  return capture.nodes.data() + std::size_t(window % capture.slots) * count * capture.perCell;
}

// Like the nodes, present only when keepNodes was set.
const double* CapturedInflow(const DayCapture& capture, int window) {
  const std::size_t count = capture.held.size() / std::size_t(capture.slots);
  return capture.inflow.data() + std::size_t(window % capture.slots) * count;
}

const double* CapturedHeld(const DayCapture& capture, int window) {
  const std::size_t count = capture.held.size() / std::size_t(capture.slots);
  return capture.held.data() + std::size_t(window % capture.slots) * count;
}

}  // namespace runoff
