// The return levels of every cell: a Gumbel fit (gumbel_fit.h) of its annual maxima
// (annual_maxima.h) and the discharge of each return period. A cell gets no data
// (-9999) in every grid when a year holds no result for it or when its maxima hold
// fewer than three distinct values.
#pragma once

#include <cstddef>
#include <vector>

#include "annual_maxima.h"

namespace runoff {

inline constexpr int kDefaultYearsMin = 10;
// The fit needs 3 distinct maxima: fewer years give no level anywhere.
inline constexpr int kFewestYears = 3;
inline const std::vector<int> kDefaultReturnPeriods = {2, 5, 10, 20, 50, 100};

struct ReturnLevelGrids {
  std::vector<int> periods;               // years
  std::vector<float> location, scale;     // m3/s by cell
  std::vector<std::vector<float>> levels; // m3/s, [period index][cell]
  std::size_t cellsWithResults = 0;
  std::size_t cellsFitted = 0;
};

ReturnLevelGrids FitReturnLevels(const AnnualMaxima& maxima, const std::vector<int>& periods);

}  // namespace runoff
