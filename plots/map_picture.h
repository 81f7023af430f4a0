// One discharge map as the map tool draws it: its frame of values over the study
// area and its colour scale. Colours follow the square root of the discharge (m3/s)
// by default, or its logarithm (or, for shares, the value itself); cells without
// data (negative values) have none.
#pragma once

#include <string>
#include <vector>

#include "map_overlay.h"

namespace runoff {

struct ColourScale {
  bool logarithmic = false;
  double minimum = 0;  // m3/s
  double maximum = 1;
  bool linear = false;  // the value itself (shares, chances), over the two above
};
// Position of a discharge on the scale: its square root, decimal logarithm or (a
// linear scale) the value itself, held within those of the minimum and the maximum.
double ScalePosition(const ColourScale& scale, double discharge);
// The discharge at a position (for the colour bar's labels).
double ScaleDischarge(const ColourScale& scale, double position);
// The automatic scale of values in file order (cells without data are negative):
// from 0 (the square root) or the smallest positive value (the logarithm, at least
// a millionth of the largest) to the largest.
ColourScale AutomaticScale(const std::vector<float>& values, bool logarithmic);

// One map: a frame of areaRows x areaColumns values in file order (the southernmost
// row first), placed on the study area's longitudes and latitudes.
struct MapPicture {
  int rows = 0;
  int columns = 0;
  double west = 0;  // degrees, the study area's south-west corner
  double south = 0;
  std::vector<float> values;
  ColourScale scale;
  std::string title;
  std::string unit = "m#u3#d/s";  // the colour bar's label, in PLplot's text escapes
  MapOverlay overlay;             // basin outline, river cells and gauges drawn over the values
};

}  // namespace runoff
