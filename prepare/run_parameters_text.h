// The values of the run-parameter file (parameter_file.h) as the preparation writes
// them. The values are kept as text, so that a tool that changes some of them leaves
// every other value exactly as it was written.
//
// Defaults of a newly prepared basin (values 5 to 11 stand until prepare_rain
// replaces them):
//   5, 6    rain grid of 1 x 1 point
//   7, 8    its spacing: the study area's width and height in degrees
//   9, 10   its point: the centre of the study area
//   11      1 day
//   12      time step 60 s          13  space step 4
//   14      difference weight 0.6   15  slope roughness 0.4
//   16      hydraulic conductivity 0.01 m/s
//   17      soil depth 1 m          18  capillary depth 0.15 m
//   19      conductivity exponent 4 20  channel roughness 0.04
//   21      channel threshold 20 cells
//   22      initial runoff height 0.1 mm/h (a base flow of 0.028 m³/s per km²)
#pragma once

#include <string>
#include <vector>

#include "parameter_file.h"
#include "terrain_grid.h"

namespace runoff {

// The 22 values for a grid: study area from the grid, the rest the defaults above.
std::vector<std::string> DefaultParameterValues(const TerrainGrid& grid);
// Values 1 to 4: columns, rows, and the south-west corner of the grid (the corner
// itself, rounded to single precision as the simulator keeps it).
void SetStudyArea(std::vector<std::string>& values, const TerrainGrid& grid);

}  // namespace runoff
