// discharge_map: a map of a finished run's discharge with a colour bar: the run's
// peak (each cell's largest hourly discharge), one hour, one day's mean or largest
// hourly value, or one map per hour with one colour scale for all (the frames of
// an animation). Colours follow the square root of the discharge by default, or its
// logarithm; cells without data are drawn in a neutral grey.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "civil_date.h"
#include "map_options.h"
#include "parameter_file.h"

namespace runoff {

struct ColourScale {
  bool logarithmic = false;
  double minimum = 0;  // m3/s
  double maximum = 1;
};
// Position of a discharge on the scale: its square root or decimal logarithm, held
// within those of the minimum and the maximum.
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
};

// Each cell's largest value over the frames of the daily maxima (each cell's largest
// hourly discharge of the run); stops on a missing or short file.
std::vector<float> PeakFrame(const std::string& runFolder, const RunParameters& parameters);

// Picture path of frame hour k when path is the one asked for: "_HHHH" before ".png".
std::string FramePicturePath(const std::string& path, std::int64_t hour);

// The whole program after its options; prints the pictures written on out. Gives the
// exit status.
int RunMapTool(const MapOptions& options, std::ostream& out);

}  // namespace runoff
