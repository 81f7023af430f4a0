// Grids of the study area as cloud-optimised GeoTIFFs (deflate), north up in
// EPSG:4326, no data -9999; among them the export's peak grids: the largest hourly
// discharge of each cell (float32, m3/s) and the hour (from 1, int32) at which it
// first occurs.
#pragma once

#include <string>

#include "export_run.h"
#include "peak_discharge.h"

namespace runoff {

// One grid of floats in the result files' order (south row first) as such a COG,
// its band named by description, in unit; no data -9999.
void WriteFloatGridCog(const FinishedRun& run, const float* storedOrder,
                       const std::string& description, const std::string& unit,
                       const std::string& path);

void WritePeakGeotiffs(const FinishedRun& run, const PeakGrid& peaks, const std::string& peakPath,
                       const std::string& hourPath);

}  // namespace runoff
