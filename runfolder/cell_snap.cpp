/*
 * Scans the square around a centre, clipped to the bounds, and keeps the best-scoring cell; best
 * stays untouched when none qualifies.
 */
#include "cell_snap.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace runoff {

bool SnapToBestCell(const GridSpot& centre, int search, const SnapBounds& bounds,
                    const SnapScore& score, GridSpot& best) {
  bool found = false;
  double bestScore = 0;
  std::int64_t bestDistance = 0;
  for (int row = std::max(bounds.firstRow, centre.row - search);
       row <= std::min(bounds.lastRow, centre.row + search); ++row) {
    for (int column = std::max(bounds.firstColumn, centre.column - search);
         column <= std::min(bounds.lastColumn, centre.column + search); ++column) {
      const GridSpot spot{row, column};
      const double value = score(spot);
      // A NaN taken first would stay, since every later comparison with it is false.
      if (std::isnan(value)) continue;
      const std::int64_t dr = row - centre.row, dc = column - centre.column;
      const std::int64_t distance = dr * dr + dc * dc;
      // The found flag lets even a negative first score in. Strict comparisons leave full ties
      // with the earlier cell.
      if (!found || value > bestScore || (value == bestScore && distance < bestDistance)) {
        found = true;
        bestScore = value;
        bestDistance = distance;
        best = spot;
      }
    }
  }
  return found;
}

}  // namespace runoff
