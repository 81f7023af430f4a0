// What a forecast keeps of its members: each member's largest hourly discharge over
// the horizon at every cell that runs (never the members' hours), and from those,
// per cell, the share of members exceeding a level and the ensemble's percentile
// points. Peaks are held by the loop's positions (run_plan.h) and spread onto the
// study area in the result files' order (south row first) only for the files.
//
// A member exceeds a level when its peak is strictly greater. A percentile point p
// (0 to 100) of the M peaks sorted ascending x(0) <= ... <= x(M-1) is
// x(j) + (h - j) (x(j+1) - x(j)) with h = (M - 1) p / 100 and j = floor(h), in
// double precision (linear interpolation between the closest ranks; the 50 percent
// point of an even count is the mean of the middle two).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace runoff {

struct EnsemblePeaks {
  int members = 0;
  std::size_t positions = 0;
  std::vector<float> peak;  // m3/s, [member][position]

  float* Member(int m) { return peak.data() + std::size_t(m) * positions; }
  const float* Member(int m) const { return peak.data() + std::size_t(m) * positions; }
};

EnsemblePeaks MakeEnsemblePeaks(int members, std::size_t positions);

// Percentile point p of values (sorted in place).
double PercentilePoint(std::vector<float>& values, double percent);

// By position: the share (0 to 1) of members whose peak exceeds level[position].
std::vector<float> ExceedanceShares(const EnsemblePeaks& peaks, const std::vector<float>& level);
// By position: percentile point percent of the members' peaks.
std::vector<float> PeakPercentiles(const EnsemblePeaks& peaks, double percent);

// A grid in the result files' order from values by position: resultSlots of the run
// plan give each cell its position, kNoDataSlot (no data) or kNeverRunSlot (a
// selected cell that never runs, whose discharge is 0: its value is neverRun).
std::vector<float> SpreadOnGrid(const std::vector<float>& byPosition,
                                const std::vector<std::int32_t>& resultSlots, float neverRun);
// The reverse: each position's value of a grid in the result files' order.
std::vector<float> GatherFromGrid(const std::vector<float>& grid,
                                  const std::vector<std::int32_t>& resultSlots,
                                  std::size_t positions);

}  // namespace runoff
