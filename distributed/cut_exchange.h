// The step outflow of the cuts between ranks: a leaving cell's blocks are gathered
// into its window and go out as one message per cut and window, to the rank of the
// cell downstream; there it is handed to the loop as the window's outflow of the
// arriving cell that stands for the cut. Messages of one cut come in window order
// (MPI keeps the order of messages with one tag between two ranks).
#pragma once

#include <vector>

#include "forest_shares.h"

namespace runoff {

struct SharePump;

struct CutExchange {
  int stepsPerHour = 0;
  int windowHours = 0;
  int durationHours = 0;
  // The leaving cells, by ascending position: few, so that nothing here grows with
  // the cells of the share.
  struct Leaving {
    int position = 0;
    int cut = 0;
    int peer = 0;
    std::vector<float> steps;  // the window so far
  };
  std::vector<Leaving> leaving;
  std::vector<int> arrivingAt;               // by cut id: the position here, or -1
  std::vector<int> windowsArrived;           // by cut id
};

// Windows of windowDays over durationDays; gives the number of arrivals due.
long long SetUpCutExchange(CutExchange& cuts, const SharePlan& share, int cutCount,
                           const LoopConstants& constants, int durationDays, int windowDays);
// The loop's leave: from a worker, without the pump's guard.
void LeaveCutBlock(SharePump& pump, int position, int firstHour, int hourCount, const float* steps);
// A cut's message of the next window, from the pump with its guard held.
void TakeCutWindow(SharePump& pump, int cut, const std::vector<char>& bytes);

}  // namespace runoff
