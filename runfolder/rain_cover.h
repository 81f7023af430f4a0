// Whether the rain grid of param-event.dat (values 5 to 10) covers the study area
// (values 1 to 4). Every cell takes the rain of its nearest rain point, so a rain
// grid of another area still runs: the cells far outside it get the rain of its
// edge. A cell counts as uncovered when its centre lies more than one rain spacing
// outside the rain grid's extent (the points' cells, half a spacing around each
// centre), west to east or south to north. A one-point rain grid is uniform rain
// and covers any area. Positions in degrees.
#pragma once

#include <cstdint>
#include <string>

#include "parameter_file.h"

namespace runoff {

struct DegreeBox {
  double west = 0, east = 0, south = 0, north = 0;
};

struct RainCover {
  DegreeBox rain;                // the rain grid's extent
  DegreeBox area;                // the study area's
  std::int64_t cells = 0;        // of the study area
  std::int64_t uncovered = 0;    // of them, more than one spacing outside the rain grid
  double spacingX = 0, spacingY = 0;
};

RainCover MeasureRainCover(const RunParameters& parameters);

// "the rain grid (longitude W to E, latitude S to N) does not cover the study area
// (...): U of C cells lie more than one rain spacing (DX x DY degrees) outside
// it", for a cover with uncovered cells.
std::string RainCoverText(const RainCover& cover);

// What a runner says of a rain grid that leaves cells of the study area out: the
// cover's text and the programs that write the rain of the area; empty when the rain
// grid covers the area.
std::string RainCoverProblem(const RunParameters& parameters);

}  // namespace runoff
