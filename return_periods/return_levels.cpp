/*
 * Runs the Gumbel fit cell by cell over the annual maxima and spreads location, scale and levels
 * into grids that start out filled with no data, so a skipped cell needs no further work.
 */
#include "return_levels.h"

#include "gumbel_fit.h"
#include "result_frames.h"

namespace runoff {

ReturnLevelGrids FitReturnLevels(const AnnualMaxima& maxima, const std::vector<int>& periods) {
  ReturnLevelGrids grids;
  const std::size_t cells = maxima.cells;
  grids.periods = periods;
  grids.location.assign(cells, kNoData);
  grids.scale.assign(cells, kNoData);
  grids.levels.assign(periods.size(), std::vector<float>(cells, kNoData));
  std::vector<float> sample(maxima.years.size());
  for (std::size_t i = 0; i < cells; ++i) {
    // Without any year no cell is complete, and all grids stay no data.
    bool complete = !sample.empty();
    for (std::size_t y = 0; y < sample.size(); ++y) {
      sample[y] = maxima.Year(y)[i];
      complete = complete && sample[y] != kNoData;
    }
    if (!complete) continue;
    ++grids.cellsWithResults;
    // FitGumbel sorts its own copy, so sample keeps its year order and is refilled for the next
    // cell.
    const GumbelFit fit = FitGumbel(sample);
    if (!fit.fitted) continue;
    ++grids.cellsFitted;
    grids.location[i] = float(fit.location);
    grids.scale[i] = float(fit.scale);
    for (std::size_t t = 0; t < periods.size(); ++t) {
      grids.levels[t][i] = float(GumbelLevel(fit, double(periods[t])));
    }
  }
  return grids;
}

}  // namespace runoff
