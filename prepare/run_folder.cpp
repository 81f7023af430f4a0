/*
 * Creates a run folder's directories and writes the terrain rasters, the river list and other text
 * files into it. WriteTopoData makes the folders before it writes anything and reads through
 * PreparedBasin's borrowed pointers, all of which must be set. The raster functions pass the
 * grid's rows and columns with the values to a low-level writer, whose false result becomes a stop
 * with errno's text.
 */
#include "run_folder.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "raster_file.h"
#include "river_list_file.h"
#include "stop.h"

namespace runoff {

namespace {

template <typename T, typename Write>
void WriteRaster(const std::string& path, const TerrainGrid& grid, const std::vector<T>& values,
                 Write write) {
  if (!write(path, grid.rows, grid.columns, values)) {
    Stop("Cannot write " + path + ": " + std::strerror(errno));
  }
}

}  // namespace

void WriteFloat32Raster(const std::string& path, const TerrainGrid& grid,
                        const std::vector<float>& values) {
  WriteRaster(path, grid, values, WriteFloatRaster);
}

void WriteInt32Raster(const std::string& path, const TerrainGrid& grid,
                      const std::vector<std::int32_t>& values) {
  // The name also covers the function being defined, and a template argument cannot be deduced
  // from an overloaded name; the cast picks the writer that takes rows and columns.
  WriteRaster(path, grid, values,
              static_cast<bool (*)(const std::string&, int, int, const std::vector<std::int32_t>&)>(
                  WriteInt32Raster));
}

void SaveTextFile(const std::string& path, const std::string& text) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) Stop("Cannot create " + path + ": " + std::strerror(errno));
  if (std::fwrite(text.data(), 1, text.size(), file) != text.size() || std::fclose(file) != 0) {
    Stop("Cannot write " + path + ": " + std::strerror(errno));
  }
}

void MakeRunFolders(const std::string& runFolder) {
  // The empty entry is the run folder itself. Folders that exist already are accepted.
  for (const char* sub : {"", "/topoData", "/input", "/output", "/output/image"}) {
    std::error_code error;
    std::filesystem::create_directories(runFolder + sub, error);
    if (error || !std::filesystem::is_directory(runFolder + sub)) {
      Stop("Cannot create the folder " + runFolder + sub + ": " + error.message());
    }
  }
}

void WriteTopoData(const std::string& runFolder, const PreparedBasin& basin, int minCells) {
  const TerrainGrid& grid = *basin.filled;
  MakeRunFolders(runFolder);
  const std::string topo = runFolder + "/topoData/";

  // A copy, so that the marker for missing cells goes to the file and not into the caller's grid.
  std::vector<float> elevation = grid.elevation;
  for (std::size_t i = 0; i < elevation.size(); ++i) {
    if (!grid.hasData[i]) elevation[i] = kNoDataElevation;
  }
  WriteFloat32Raster(topo + kElevationRaster, grid, elevation);
  elevation = {};

  // Widened from one byte to four, the element size of the raster file.
  std::vector<std::int32_t> codes(basin.codes->begin(), basin.codes->end());
  WriteInt32Raster(topo + kDirectionRaster, grid, codes);
  codes = {};
  WriteInt32Raster(topo + kAccumulationRaster, grid, basin.network->accumulation);
  WriteInt32Raster(topo + kRiverNumberRaster, grid, basin.basins->riverNumber);
  SaveTextFile(topo + kRiverListFile, FormatRiverList(basin.basins->summaries, minCells));
}

}  // namespace runoff
