/*
 * Fits a Gumbel distribution to one cell's maxima from two L-moments and evaluates the discharge
 * of a return period from that fit.
 */
#include "gumbel_fit.h"

#include <algorithm>
#include <cmath>

namespace runoff {

GumbelFit FitGumbel(std::vector<float> maxima) {
  GumbelFit fit;
  std::sort(maxima.begin(), maxima.end());
  std::size_t distinct = maxima.empty() ? 0 : 1;
  for (std::size_t i = 1; i < maxima.size(); ++i) distinct += maxima[i] != maxima[i - 1];
  // Also guarantees n >= 3, so the division by n - 1 below is never by zero.
  if (distinct < kLeastDistinctMaxima) return fit;
  const double n = double(maxima.size());
  double sum0 = 0, sum1 = 0;
  for (std::size_t i = 0; i < maxima.size(); ++i) {
    sum0 += double(maxima[i]);
    sum1 += double(i) / (n - 1.0) * double(maxima[i]);
  }
  const double b0 = sum0 / n;
  const double b1 = sum1 / n;
  fit.l1 = b0;
  // Maxima 1, 2, 3 give b0 = 2, b1 = 4/3 and l2 = 2/3, so scale is about 0.962 and location about
  // 1.445.
  fit.l2 = 2.0 * b1 - b0;
  fit.scale = fit.l2 / std::log(2.0);
  fit.location = fit.l1 - kGumbelEulerConstant * fit.scale;
  fit.fitted = true;
  return fit;
}

double GumbelLevel(const GumbelFit& fit, double period) {
  return fit.location - fit.scale * std::log(-std::log(1.0 - 1.0 / period));
}

}  // namespace runoff
