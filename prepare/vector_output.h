// The stream network and the basins as GeoPackages (through GDAL/OGR), in
// geographic WGS 84 coordinates, for a GIS to show:
//   streams.gpkg, layer "streams": one line per reach (stream_network.h) with the
//     fields strahler, accumulation (cells, at its lower end), length_km, river;
//   basins.gpkg, layer "basins": one (multi)polygon per listed basin, the outline of
//     its cells, with the fields river, cells, area_km2, gauge_column, gauge_row
//     (as in the river list), gauge_lon, gauge_lat (the gauge cell's centre).
// An existing file is replaced. Every failure stops the program with its message.
#pragma once

#include <string>
#include <vector>

#include "basins.h"
#include "stream_network.h"
#include "terrain_grid.h"

namespace runoff {

void WriteStreamNetwork(const std::string& path, const TerrainGrid& grid,
                        const std::vector<StreamReach>& reaches);
// listed[n] is 1 when river n is in the river list (index 0 unused).
void WriteBasinOutlines(const std::string& path, const TerrainGrid& grid, const Basins& basins,
                        const std::vector<std::uint8_t>& listed);

}  // namespace runoff
