// The files of discharge_return_periods: return_levels.nc (CF-1.8 NetCDF-4 on the
// grid of discharge.nc) and a cloud-optimised GeoTIFF of each period's level.
#pragma once

#include <string>

#include "annual_maxima.h"
#include "finished_run.h"
#include "return_levels.h"

namespace runoff {

void WriteReturnLevelNetcdf(const std::string& path, const FinishedRun& run,
                            const ReturnLevelGrids& grids, const AnnualMaxima& maxima,
                            const std::string& history);

void WriteReturnLevelPicture(const std::string& path, const FinishedRun& run,
                             const ReturnLevelGrids& grids, std::size_t periodIndex);

}  // namespace runoff
