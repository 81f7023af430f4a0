// GeoTIFF copies of the four prepared rasters, north up and georeferenced in
// geographic WGS 84 coordinates, for a GIS to show beside the run folder:
//   topoData/modDem.tif    Float32, no data -9999
//   topoData/flowDir.tif   Byte, the system's codes, no data 255 (flowDir.bin has 0
//                          there, which is also the code of an outlet)
//   topoData/flowAcc.tif   Int32, no data 0
//   topoData/riverNum.tif  Int32, no data -1
#pragma once

#include <string>

#include "run_folder.h"

namespace runoff {

void WriteGeoTiffCopies(const std::string& runFolder, const PreparedBasin& basin);

}  // namespace runoff
