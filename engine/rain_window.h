// The rain of the hours the time loop is working on, read from a source of hour
// blocks (the run's rain file, input/rain.dat or input/rain.nc, or any reader giving
// blocks as they do)
// window by window as the run proceeds instead of for the whole period at once, so
// that a long run needs no more memory for its rain than a short one.
//
// A window is a run of consecutive hours; each slot holds the rain of one window
// at every point of the rain grid, and the hour before it, which the first hour's
// lateral inflow needs (the dry day before the run for the first window).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "rain_blocks.h"
#include "rain_grid.h"

namespace runoff {

// The hour blocks of a rain source, one per call from the run's first hour on: the
// heading and rows x columns values in the order of rain.dat (rows north to south,
// each west to east). False when the source ends or cannot give the block.
using RainBlockReader = std::function<bool(RainBlockHeading& heading, float* northFirst)>;
// The blocks of a rain.dat; stops with "ROF file cannot open." when it cannot be opened.
RainBlockReader OpenRainFileBlocks(const std::string& path, int rows, int columns);

struct RainWindows {
  int points = 0;
  int rows = 0, columns = 0;
  int windowHours = 0;
  int slots = 0;
  int durationHours = 0;
  RainBlockReader reader;
  std::vector<float> block;         // one hour as the file lists it (north first)
  std::vector<float> previousHour;  // the last hour read, by point
  std::vector<float> values;        // [slot][hour of the window + 1][point]
  int hoursRead = 0;
  bool allHeld = false;             // every window in its own slot (HoldAllRainWindows)
  std::vector<int> kept;            // the grid points held (point n is kept[n]); empty: all
};

// Takes the blocks of reader (a file already checked by CheckRainFile) for windows of windowHours,
// slots of them held at once. With keptPoints (grid point indices, ascending) only
// those points are held, point n of the windows being keptPoints[n]: for a process
// that runs some of the cells, whose rain points are then numbered so.
void OpenRainWindows(RainWindows& rain, const RainGrid& grid, int durationDays, int windowHours,
                     int slots, RainBlockReader reader, std::vector<int> keptPoints = {});
// Reads the hours of window w (the next one in the file) into its slot, which must
// no longer be in use; nothing to do when every window is held.
void LoadRainWindow(RainWindows& rain, int w);
// Every window of the period at once, from the series of a rain grid that was read
// whole (ReadRainFile), each window in its own slot: for callers that run the same
// period many times and read the file once. No file stays open.
void HoldAllRainWindows(RainWindows& rain, const RainGrid& grid, int durationDays, int windowHours);

// Rain of point at hour (from 0 over the whole period) of window w, or at the hour
// before the window's first; w must be loaded.
inline float WindowRain(const RainWindows& rain, int w, int hour, int point) {
  const int slot = w % rain.slots;
  const int offset = hour - w * rain.windowHours + 1;
  return rain.values[(std::size_t(slot) * std::size_t(rain.windowHours + 1) + std::size_t(offset)) *
                         std::size_t(rain.points) + std::size_t(point)];
}

}  // namespace runoff
