// The results of a distributed run: when a rank's cells have all finished a window,
// their hourly means go to rank 0, which writes the window's frames of the whole
// study area once the means of every rank are in, and tells every rank whether it
// could (a result file that fails stops every rank, as it stops the one-process
// run). A rank goes on into the next window meanwhile, but into none after it
// before its window is written: the run-ahead of the one-process loop.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "forest_shares.h"
#include "result_files.h"
#include "engine.h"
#include "state_run.h"

namespace runoff {

struct SharePump;

struct WindowGather {
  int windowDays = 1;
  int durationDays = 0;
  std::vector<int> ownedPositions;   // positions run here, in order
  // Rank 0: the means of every rank side by side, rank by rank.
  ResultFileSet* results = nullptr;
  std::vector<std::int32_t> slots;   // result file order: index into the gathered cells
  std::vector<std::int64_t> firstCell;  // by rank
  std::int64_t cellCount = 0;
  std::map<int, std::vector<float>> windows;
  std::map<int, int> ranksIn;
  std::vector<int> windowsFrom;      // by rank
  // Other ranks: rank 0's verdicts, by window.
  std::vector<char> verdicts;

  // Checkpoints, resumes and the water balance (SpreadDays): every rank sends with
  // its means of a captured day its cells' captured values, and rank 0 takes the day
  // as the one-process run takes it, in the order of the whole run.
  struct SpreadDays {
    DayCapture* capture = nullptr;  // this rank's capture of its share
    const RunPlan* plan = nullptr;  // the share
    const RainWindows* rain = nullptr;
    bool waterBalance = false;
    StateRun* states = nullptr;     // rank 0
    std::vector<char> outlet;       // rank 0: by position of the whole run
    std::vector<std::int64_t> gatheredOf;  // rank 0: the index among the gathered cells of each position
    std::map<int, std::vector<std::vector<double>>> values;  // rank 0: by window, by rank
  };
  SpreadDays spread;
};

// Doubles sent per cell of a captured day.
std::size_t SpreadValuesPerCell(const WindowGather& gather);
// This rank's captured values of window (its cells in order): node discharges and
// last-hour inflow when kept, the water held, and with the water balance the rain
// of each hour of the day on the cell (m3).
std::vector<double> SpreadValuesOf(const WindowGather& gather, int window);

// Rank 0 writes into results; shares and whole give where each cell's means go.
void SetUpWindowGather(WindowGather& gather, const SharePlan& share, const ForestShares& shares,
                       const std::vector<std::int32_t>& wholeResultSlots, ResultFileSet* results,
                       int rank, int durationDays, int windowDays);
// The loop's takeWindow.
bool TakeShareWindow(SharePump& pump, int window, int days, const float* means, std::size_t stride);
// From the pump with its guard held.
void TakeWindowMeans(SharePump& pump, int from, const std::vector<char>& bytes);
void TakeVerdict(SharePump& pump, const std::vector<char>& bytes);

}  // namespace runoff
