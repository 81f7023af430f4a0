// Writing a run folder for the simulator:
//   RUN/param-event.dat
//   RUN/topoData/modDem.bin      float32, filled elevation (-9999 where no data)
//   RUN/topoData/flowDir.bin     int32, system D8 codes (0 where no data)
//   RUN/topoData/flowAcc.bin     int32, accumulation (0 where no data)
//   RUN/topoData/riverNum.bin    int32, river number (-1 where no data)
//   RUN/topoData/riverNumList.dat  the river list (basins.h)
//   RUN/input/, RUN/output/, RUN/output/image/  (image/ is where discharge_image draws)
// The rasters are headerless little-endian 4-byte values, the southernmost row
// first and each row from west to east: the reverse of the grid's row order.
// Every failure to create or write a file stops the program with its message.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "basins.h"
#include "flow_accumulation.h"
#include "terrain_grid.h"

namespace runoff {

inline constexpr float kNoDataElevation = -9999.0f;

// Raster writers (values in grid order, row 0 north).
void WriteFloat32Raster(const std::string& path, const TerrainGrid& grid,
                        const std::vector<float>& values);
void WriteInt32Raster(const std::string& path, const TerrainGrid& grid,
                      const std::vector<std::int32_t>& values);
void SaveTextFile(const std::string& path, const std::string& text);
void MakeRunFolders(const std::string& runFolder);

struct PreparedBasin {
  const TerrainGrid* filled = nullptr;
  const std::vector<std::uint8_t>* codes = nullptr;
  const FlowNetwork* network = nullptr;
  const Basins* basins = nullptr;
};

// Writes the folders, the four rasters and the river list (basins of minCells cells
// or more). param-event.dat is written by the caller.
void WriteTopoData(const std::string& runFolder, const PreparedBasin& basin, int minCells);

}  // namespace runoff
