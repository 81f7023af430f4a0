// What the time loop hands out at the ends of chosen days: each cell's node
// discharges and the lateral inflow of its last hour (for state files), or only the
// water it holds (for the water balance), taken by the thread that ran the cell
// right after it finished the day and before it starts the next, so that every
// value is that of the same moment although the cells run at different times.
//
// When every cell has finished such a day (and its result frames have been taken),
// windowDone is called once for it, days in order, from one thread at a time; the
// values of the day stay valid during the call. The plain run has no capture and
// pays nothing for it.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "rain_window.h"
#include "run_plan.h"

namespace runoff {

struct DayCapture {
  std::vector<char> wanted;  // by window of the loop: capture at its end
  bool keepNodes = false;    // node discharges and last-hour inflow; else the water held only
  int slots = 0;             // windows under way at once
  std::size_t perCell = 0;   // node discharges per cell
  std::vector<double> nodes;    // [slot][position][node]
  std::vector<double> inflow;   // [slot][position]
  std::vector<double> held;     // [slot][position]
  // False stops the run (as a result file that fails does).
  std::function<bool(int window, const float* means, std::size_t stride)> windowDone;
};

// Sizes the capture for the plan and slots windows under way.
void OpenDayCapture(DayCapture& capture, const RunPlan& plan, int slots);
inline bool CapturesWindow(const DayCapture* capture, int window) {
  return capture && std::size_t(window) < capture->wanted.size() && capture->wanted[std::size_t(window)];
}
// From the loop: cell p has finished window w, whose last hour (over the whole
// period) is lastHour.
void CaptureCell(DayCapture& capture, const RunPlan& plan, const RainWindows& rain, int p, int window,
                 int lastHour);
// The values of window w.
const double* CapturedNodes(const DayCapture& capture, int window);
const double* CapturedInflow(const DayCapture& capture, int window);
const double* CapturedHeld(const DayCapture& capture, int window);

}  // namespace runoff
