// The Gumbel (extreme value type I) distribution of a cell's annual maxima, fitted
// by L-moments (Hosking 1990, "L-moments: analysis and estimation of distributions
// using linear combinations of order statistics"):
//   sample sorted ascending x(1) <= ... <= x(n);
//   b0 = mean of x, b1 = sum over i of (i - 1) / (n - 1) x(i), divided by n;
//   l1 = b0, l2 = 2 b1 - b0;
//   scale = l2 / ln 2, location = l1 - 0.5772 scale;
//   level of the T-year return period = location - scale ln(-ln(1 - 1/T)).
// All in double precision, the sums taken in ascending order of the values; do not
// reorder. The maxima come and the levels go as single-precision m3/s.
#pragma once

#include <cstddef>
#include <vector>

namespace runoff {

// Fewer distinct maxima give no usable second L-moment (a cell that never ran dry
// to flood, or whose every year peaks the same).
inline constexpr std::size_t kLeastDistinctMaxima = 3;
inline constexpr double kGumbelEulerConstant = 0.5772;

struct GumbelFit {
  bool fitted = false;  // false with fewer than kLeastDistinctMaxima distinct values
  double l1 = 0, l2 = 0;
  double location = 0;  // m3/s
  double scale = 0;     // m3/s
};

GumbelFit FitGumbel(std::vector<float> maxima);
// The discharge exceeded on average once in period years (period > 1).
double GumbelLevel(const GumbelFit& fit, double period);

}  // namespace runoff
