/*
 * Reduces the members' peaks to one float per position and moves such vectors between the time
 * loop's positions and the study-area grid. The reductions take one position at a time and reach
 * across the members' rows of the peak matrix. Output vectors start as kNoData, so a position or
 * cell that gets no value stays marked.
 */
#include "ensemble_statistics.h"

#include <algorithm>
#include <cmath>

#include "result_files.h"
#include "result_frames.h"

namespace runoff {

EnsemblePeaks MakeEnsemblePeaks(int members, std::size_t positions) {
  EnsemblePeaks peaks;
  peaks.members = members;
  peaks.positions = positions;
  peaks.peak.assign(std::size_t(members) * positions, 0.0f);
  return peaks;
}

// values must hold at least one entry, since size() - 1 would wrap and back() has nothing to give.
// For 10 values at 90 percent, h is 8.1 and j is 8, giving x(8) + 0.1 (x(9) - x(8)).
double PercentilePoint(std::vector<float>& values, double percent) {
  std::sort(values.begin(), values.end());
  const double h = double(values.size() - 1) * percent / 100.0;
  const std::size_t j = std::size_t(std::floor(h));
  // At 100 percent, or with a single value, there is no x(j+1) to interpolate towards.
  if (j + 1 >= values.size()) return double(values.back());
  return double(values[j]) + (h - double(j)) * (double(values[j + 1]) - double(values[j]));
}

std::vector<float> ExceedanceShares(const EnsemblePeaks& peaks, const std::vector<float>& level) {
  std::vector<float> shares(peaks.positions, kNoData);
  for (std::size_t p = 0; p < peaks.positions; ++p) {
    // Skipping keeps "no level here" (kNoData) apart from "no member exceeds it" (0).
    if (level[p] == kNoData) continue;
    int above = 0;
    for (int m = 0; m < peaks.members; ++m) above += peaks.Member(m)[p] > level[p];
    shares[p] = float(double(above) / double(peaks.members));
  }
  return shares;
}

std::vector<float> PeakPercentiles(const EnsemblePeaks& peaks, double percent) {
  std::vector<float> points(peaks.positions, kNoData);
  std::vector<float> values(std::size_t(peaks.members));
  for (std::size_t p = 0; p < peaks.positions; ++p) {
    // Every entry is overwritten, so the sorted order left by the previous position does no harm.
    for (int m = 0; m < peaks.members; ++m) values[std::size_t(m)] = peaks.Member(m)[p];
    points[p] = float(PercentilePoint(values, percent));
  }
  return points;
}

std::vector<float> SpreadOnGrid(const std::vector<float>& byPosition,
                                const std::vector<std::int32_t>& resultSlots, float neverRun) {
  std::vector<float> grid(resultSlots.size(), kNoData);
  for (std::size_t i = 0; i < resultSlots.size(); ++i) {
    const std::int32_t slot = resultSlots[i];
    if (slot >= 0) {
      grid[i] = byPosition[std::size_t(slot)];
    } else if (slot == kNeverRunSlot) {
      grid[i] = neverRun;
    }
  }
  return grid;
}

std::vector<float> GatherFromGrid(const std::vector<float>& grid,
                                  const std::vector<std::int32_t>& resultSlots,
                                  std::size_t positions) {
  std::vector<float> byPosition(positions, kNoData);
  for (std::size_t i = 0; i < resultSlots.size(); ++i) {
    if (resultSlots[i] >= 0) byPosition[std::size_t(resultSlots[i])] = grid[i];
  }
  return byPosition;
}

}  // namespace runoff
