// Moving a point read off a map onto its river: among the cells within search rows
// and columns of the cell holding it, the one that scores highest (the largest flow
// accumulation, or the upstream area nearest a stated one). Equal scores go to the
// nearer cell (straight-line distance), then to the first in grid order (north to
// south, west to east). prepare_basin's outlets and the analysis tools' gauges snap
// through this one rule, so that a position lands on the same cell in all of them.
#pragma once

#include <functional>

namespace runoff {

// A cell in grid order: row 0 in the north, column 0 in the west.
struct GridSpot {
  int row = 0;
  int column = 0;
};

// The cells that may be taken at all, inclusive.
struct SnapBounds {
  int firstRow = 0;
  int lastRow = 0;
  int firstColumn = 0;
  int lastColumn = 0;
};

// The score of a cell: larger is better; NaN for a cell that may not be taken.
using SnapScore = std::function<double(const GridSpot& spot)>;

// The best cell within search cells of centre and inside bounds; false when no
// cell there may be taken.
bool SnapToBestCell(const GridSpot& centre, int search, const SnapBounds& bounds,
                    const SnapScore& score, GridSpot& best);

}  // namespace runoff
