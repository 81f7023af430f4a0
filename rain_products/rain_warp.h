// Projected rain grids (radar composites) onto the latitude/longitude rain grid by
// GDAL's warper: each point the average of the source pixels within its cell, missing
// pixels left out. The warper is set up once and reused for every time step.
#pragma once

#include <memory>
#include <vector>

#include "rain_file.h"
#include "rain_source.h"

namespace runoff {

struct RainWarp;

// Stops, naming the part of the rain grid that no source pixel reaches, when the
// source does not cover it.
std::shared_ptr<RainWarp> PlanRainWarp(const RainSource& source, const RainStack& grid);

// source: width x height values as GDAL presents them (rows from the north), NaN
// missing; target: the rain grid's values, NaN where no pixel has a value.
void WarpRainFrame(RainWarp& warp, const std::vector<double>& source, std::vector<double>& target);

}  // namespace runoff
