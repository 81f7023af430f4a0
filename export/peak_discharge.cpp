/*
 * Keeps running peaks across successive calls: a caller makes one grid, then passes frames in
 * ascending hours, since among equal values the one that arrives first keeps its hour.
 */
#include "peak_discharge.h"

#include "result_frames.h"

namespace runoff {

PeakGrid MakePeakGrid(std::size_t cells) {
  return PeakGrid{std::vector<float>(cells, kNoData), std::vector<std::int32_t>(cells, kNoPeakHour)};
}

void UpdatePeaks(PeakGrid& grid, const float* frames, std::int64_t frameCount,
                 std::int64_t firstHour) {
  const std::size_t cells = grid.peak.size();
  for (std::int64_t k = 0; k < frameCount; ++k) {
    const float* frame = frames + static_cast<std::size_t>(k) * cells;
    const auto hour = static_cast<std::int32_t>(firstHour + k);
    for (std::size_t i = 0; i < cells; ++i) {
      const float value = frame[i];
      // A value differs from itself just when it is NaN; stored first, it could never be exceeded.
      if (value == kNoData || value != value) continue;
      // Strictly greater: a later equal value leaves the first hour of the peak.
      if (grid.hour[i] == kNoPeakHour || value > grid.peak[i]) {
        grid.peak[i] = value;
        grid.hour[i] = hour;
      }
    }
  }
}

}  // namespace runoff
