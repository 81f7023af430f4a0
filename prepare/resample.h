// Bringing an elevation model of any projection and resolution to the 30 arc-second
// grid in geographic WGS 84 coordinates, with GDAL's warper.
//
// The target grid covers the original's extent, its edges on whole multiples of 30
// arc-seconds; each target cell takes the average of the original's cells within
// it, cells without data left out; a target cell that none of them covers has no
// data (NaN). So the outline of the study area and its holes stay as they were.
#pragma once

#include <gdal_priv.h>
#include <string>

namespace runoff {

// A new in-memory dataset (the caller closes it), or a stop naming path and GDAL's
// reason when the model cannot be warped.
GDALDataset* WarpToThirtyArcSeconds(GDALDataset* source, const std::string& path);

}  // namespace runoff
