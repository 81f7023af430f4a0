// Reading elevation models and direction rasters through GDAL, and writing rain
// stacks as GeoTIFF (rain files are read by rain_products/).
//
// Every problem with a file (it cannot be opened, its grid or coordinates do not
// fit) stops the program with a message that names the file and what was found.
// Elevation models must be in geographic WGS 84 coordinates, north up, with
// 30 arc-second cells. Band 1 holds the elevations or directions; a written rain
// stack has one band per hour in mm/h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rain_file.h"
#include "terrain_grid.h"

namespace runoff {

// Cells equal to the band's no-data value, and NaN cells, have no data. With
// resample, a model on another grid is warped to the 30 arc-second WGS 84 grid
// (resample.h) instead of refused, and warpNote, when given, says so.
TerrainGrid ReadElevationModel(const std::string& path, bool resample = false,
                               std::string* warpNote = nullptr);

struct DirectionRaster {
  std::vector<std::int64_t> values;   // grid order; values that are no whole number
                                      // are kept as a value that is no code
  std::vector<std::uint8_t> hasValue;
};

// The raster must have the same size and position as grid.
DirectionRaster ReadDirectionRaster(const std::string& path, const TerrainGrid& grid);

// Sinks: 1 where the raster (of the same grid as grid) holds a value other than 0
// and its no-data value in a cell with elevation.
std::vector<std::uint8_t> ReadSinkRaster(const std::string& path, const TerrainGrid& grid);

void WriteRainStack(const std::string& path, const RainStack& stack);

}  // namespace runoff
