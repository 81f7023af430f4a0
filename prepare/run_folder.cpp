#include "run_folder.h"

#include <bit>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "stop.h"

namespace {

// Writes rows from the south, each value as 4 little-endian bytes.
template <typename T>
void WriteRaster(const std::string& path, const TerrainGrid& grid, const std::vector<T>& values) {
  static_assert(sizeof(T) == 4);
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) Stop("Cannot create " + path + ": " + std::strerror(errno));
  std::vector<unsigned char> row(static_cast<std::size_t>(grid.columns) * 4);
  for (int r = grid.rows - 1; r >= 0; --r) {
    const T* source = values.data() + std::int64_t{r} * grid.columns;
    for (int c = 0; c < grid.columns; ++c) {
      std::uint32_t bits = std::bit_cast<std::uint32_t>(source[c]);
      unsigned char* out = row.data() + std::size_t{4} * static_cast<std::size_t>(c);
      out[0] = static_cast<unsigned char>(bits);
      out[1] = static_cast<unsigned char>(bits >> 8);
      out[2] = static_cast<unsigned char>(bits >> 16);
      out[3] = static_cast<unsigned char>(bits >> 24);
    }
    if (std::fwrite(row.data(), 1, row.size(), file) != row.size()) {
      Stop("Cannot write " + path + ": " + std::strerror(errno));
    }
  }
  if (std::fclose(file) != 0) Stop("Cannot write " + path + ": " + std::strerror(errno));
}

}  // namespace

void WriteFloat32Raster(const std::string& path, const TerrainGrid& grid,
                        const std::vector<float>& values) {
  WriteRaster(path, grid, values);
}

void WriteInt32Raster(const std::string& path, const TerrainGrid& grid,
                      const std::vector<std::int32_t>& values) {
  WriteRaster(path, grid, values);
}

void SaveTextFile(const std::string& path, const std::string& text) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) Stop("Cannot create " + path + ": " + std::strerror(errno));
  if (std::fwrite(text.data(), 1, text.size(), file) != text.size() || std::fclose(file) != 0) {
    Stop("Cannot write " + path + ": " + std::strerror(errno));
  }
}

void MakeRunFolders(const std::string& runFolder) {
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

  std::vector<float> elevation = grid.elevation;
  for (std::size_t i = 0; i < elevation.size(); ++i) {
    if (!grid.hasData[i]) elevation[i] = kNoDataElevation;
  }
  WriteFloat32Raster(topo + "modDem.bin", grid, elevation);
  elevation = {};

  std::vector<std::int32_t> codes(basin.codes->begin(), basin.codes->end());
  WriteInt32Raster(topo + "flowDir.bin", grid, codes);
  codes = {};
  WriteInt32Raster(topo + "flowAcc.bin", grid, basin.network->accumulation);
  WriteInt32Raster(topo + "riverNum.bin", grid, basin.basins->riverNumber);
  SaveTextFile(topo + "riverNumList.dat", FormatRiverList(basin.basins->summaries, minCells));
}
