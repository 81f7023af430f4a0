// The return levels a forecast is measured against: the rl_T grids of a file that
// discharge_return_periods wrote (return_levels.nc), read with the netCDF library.
// The file must lie on the run's study area: as many lat and lon cells, and the
// same cell centres (to 1e-9 degree), or the shares would be counted against
// another place's levels.
#pragma once

#include <string>
#include <vector>

#include "parameter_file.h"

namespace runoff {

struct ThresholdLevels {
  std::vector<int> periods;               // years, in the file's order
  std::vector<std::vector<float>> levels; // m3/s in the result files' order; -9999: none
};

// Stops with "PATH: ..." when the file cannot be read, holds no rl_T variable or
// lies on another grid (the difference named).
ThresholdLevels ReadThresholdLevels(const std::string& path, const RunParameters& parameters);

// Index of period in levels, or -1.
int PeriodIndex(const ThresholdLevels& levels, int period);

}  // namespace runoff
