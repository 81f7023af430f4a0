// Each cell's largest hourly discharge and the hour (from 1) at which it first
// occurs, gathered frame by frame while the hourly file is streamed, so that the
// whole period is never held. Cells that hold only the no-data value (cells without
// a result) keep no data in both grids; NaN never counts as a peak.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace runoff {

inline constexpr std::int32_t kNoPeakHour = -9999;

struct PeakGrid {
  std::vector<float> peak;          // m3/s, in the stored order of a frame; -9999 when none
  std::vector<std::int32_t> hour;   // from 1; kNoPeakHour when none
};

PeakGrid MakePeakGrid(std::size_t cells);
// Takes frameCount frames of the grid's cells, the first of them hour firstHour.
void UpdatePeaks(PeakGrid& grid, const float* frames, std::int64_t frameCount,
                 std::int64_t firstHour);

}  // namespace runoff
