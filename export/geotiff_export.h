// The peak grids as cloud-optimised GeoTIFFs (deflate), north up on the study area
// in EPSG:4326, no data -9999: the largest hourly discharge of each cell (float32,
// m3/s) and the hour (from 1, int32) at which it first occurs.
#pragma once

#include <string>

#include "export_run.h"
#include "peak_discharge.h"

namespace runoff {

void WritePeakGeotiffs(const FinishedRun& run, const PeakGrid& peaks, const std::string& peakPath,
                       const std::string& hourPath);

}  // namespace runoff
