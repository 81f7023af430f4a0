// From a rain file's grid to the rain grid of the run: regular latitude/longitude
// points, rows from the north, that the simulator reads from input/rain.dat.
//
// - Source (the default for latitude/longitude files): the file's own cell centres,
//   cropped to the study area and one point around it, so that every cell of the
//   study area takes the value of the source cell that holds its centre and nothing
//   is resampled. The file's grid must be regular.
// - Spacing (study: the study area's own 30" cells; or any spacing in degrees; the
//   default for projected files): a regular grid over the study area, each point the
//   area-weighted (first-order conservative) mean of the source cells it overlaps on
//   the sphere (weights: overlap in longitude times overlap in the sine of latitude),
//   which keeps the rain volume. Projected sources are warped by GDAL (average of the
//   source pixels within each point's cell) instead.
// - Whole (a stack without a time axis, unless a grid is asked for): the stack's own
//   grid as it is, as the rain stacks of earlier runs were taken.
// A study area that the file does not cover stops the program, naming what is missing;
// longitudes are read across 0 and 180 degrees wherever the file spans the globe.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "rain_file.h"
#include "rain_source.h"
#include "rain_step_options.h"

namespace runoff {

struct StudyAreaEdges {
  double west = 0, south = 0, east = 0, north = 0;  // degrees
  double cellSize = 0;                               // degrees
};

enum class RainGridMode { Default, Source, Study, Degrees, Whole };
struct RainGridChoice {
  RainGridMode mode = RainGridMode::Default;
  double degrees = 0.0;  // Degrees: the spacing
};
// The choice that a --grid option asks for.
RainGridChoice GridChoiceOf(const GridOption& option);

struct AxisTerm {
  int position = 0;     // in the window read from the file
  double weight = 1.0;  // overlap: degrees of longitude, or difference of sines of latitude
};

struct RainWarp;  // GDAL's warper for projected sources

struct RainRegrid {
  RainStack grid;                   // the rain grid (values and hours unused)
  RainGridMode mode = RainGridMode::Source;
  std::vector<int> windowColumns;   // file x indices read, west to east (may wrap around)
  int yFirst = 0, yCount = 0;       // file y indices read
  std::vector<std::vector<AxisTerm>> columnTerms;  // per rain-grid column, west to east
  std::vector<std::vector<AxisTerm>> rowTerms;     // per rain-grid row, north to south
  std::shared_ptr<RainWarp> warp;   // projected sources
  std::string note;                 // for the console, or empty
};

RainRegrid PlanRainRegrid(const RainSource& source, const StudyAreaEdges& area,
                          const RainGridChoice& choice);

// One step of the source on the rain grid, rows from the north, in the file's units
// (unpacked); missing source values count as 0 and are counted in `missing`.
void RegridRainStep(RainFileCursor& cursor, const RainSource& source, int step,
                    const RainRegrid& regrid, std::vector<double>& frame, std::int64_t& missing);
// The same, with each point's share of missing source area (0 to 1, the same means
// as the rain's), or empty when no value was missing.
void RegridRainStep(RainFileCursor& cursor, const RainSource& source, int step,
                    const RainRegrid& regrid, std::vector<double>& frame, std::int64_t& missing,
                    std::vector<double>& missingShares);

// Whether two files lie on the same grid (same coordinates within a millionth of a
// cell), so that one plan serves both.
bool SameRainGrid(const RainSource& a, const RainSource& b);

}  // namespace runoff
