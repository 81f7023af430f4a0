// Times the stages of basin preparation on a generated terrain of 10 million cells
// (4000 x 2500, 30 arc-seconds, a large basin's size) and prints seconds per stage.
//
//   prepare_bench [COLUMNS ROWS] [--write RUN_FOLDER] [--envi PATH]
//
// --write also times writing the run folder; --envi writes the terrain as an ENVI
// raster (PATH and PATH.hdr) that GDAL reads, for timing prepare_basin end to end.
// The terrain: a regional slope to the south-east, value noise of four octaves
// (ridges, valleys, and many closed pits and flats from the rounding to whole
// metres, as in an SRTM model) and a no-data margin in the north-west corner.
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "basins.h"
#include "depression_fill.h"
#include "flow_accumulation.h"
#include "flow_directions.h"
#include "run_folder.h"
#include "terrain_grid.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Lattice(std::int64_t x, std::int64_t y, std::uint32_t seed) {
  std::uint64_t h = static_cast<std::uint64_t>(x) * 0x9E3779B97F4A7C15ull ^
                    static_cast<std::uint64_t>(y) * 0xC2B2AE3D27D4EB4Full ^ seed;
  h ^= h >> 31;
  h *= 0xBF58476D1CE4E5B9ull;
  h ^= h >> 29;
  return static_cast<double>(h >> 11) / static_cast<double>(1ull << 53);
}

double ValueNoise(double x, double y, std::uint32_t seed) {
  const std::int64_t x0 = static_cast<std::int64_t>(std::floor(x));
  const std::int64_t y0 = static_cast<std::int64_t>(std::floor(y));
  const double fx = x - x0, fy = y - y0;
  const double sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
  const double top = Lattice(x0, y0, seed) + sx * (Lattice(x0 + 1, y0, seed) - Lattice(x0, y0, seed));
  const double bottom =
      Lattice(x0, y0 + 1, seed) + sx * (Lattice(x0 + 1, y0 + 1, seed) - Lattice(x0, y0 + 1, seed));
  return top + sy * (bottom - top);
}

TerrainGrid GenerateTerrain(int columns, int rows) {
  TerrainGrid grid = MakeTerrainGrid(rows, columns);
  grid.westLongitude = 5.0;
  grid.northLatitude = 55.0;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      double z = 2000.0 - 0.2 * r - 0.15 * c;
      z += 400 * ValueNoise(c / 400.0, r / 400.0, 1) + 150 * ValueNoise(c / 80.0, r / 80.0, 2) +
           40 * ValueNoise(c / 16.0, r / 16.0, 3) + 8 * ValueNoise(c / 3.0, r / 3.0, 4);
      const std::size_t at = static_cast<std::size_t>(r) * columns + c;
      grid.elevation[at] = static_cast<float>(std::round(z));
      grid.hasData[at] = !(r + c < rows / 10);
    }
  }
  return grid;
}

void WriteEnvi(const std::string& path, const TerrainGrid& grid) {
  std::FILE* data = std::fopen(path.c_str(), "wb");
  for (std::size_t i = 0; i < grid.elevation.size(); ++i) {
    float value = grid.hasData[i] ? grid.elevation[i] : -9999.0f;
    std::fwrite(&value, 4, 1, data);
  }
  std::fclose(data);
  std::FILE* header = std::fopen((path + ".hdr").c_str(), "w");
  std::fprintf(header,
               "ENVI\nsamples = %d\nlines = %d\nbands = 1\nheader offset = 0\n"
               "file type = ENVI Standard\ndata type = 4\ninterleave = bsq\nbyte order = 0\n"
               "map info = {Geographic Lat/Lon, 1, 1, %.1f, %.1f, %.17g, %.17g, WGS-84}\n"
               "data ignore value = -9999\n",
               grid.columns, grid.rows, grid.westLongitude, grid.northLatitude, grid.cellSize,
               grid.cellSize);
  std::fclose(header);
}

}  // namespace

int main(int argc, char** argv) {
  int columns = 4000, rows = 2500;
  std::string writeFolder, enviPath;
  int positional = 0;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--write" && i + 1 < argc) {
      writeFolder = argv[++i];
    } else if (arg == "--envi" && i + 1 < argc) {
      enviPath = argv[++i];
    } else if (positional == 0) {
      columns = std::atoi(argv[i]);
      ++positional;
    } else {
      rows = std::atoi(argv[i]);
      ++positional;
    }
  }
  auto start = std::chrono::steady_clock::now();
  TerrainGrid grid = GenerateTerrain(columns, rows);
  std::printf("terrain: %d x %d = %lld cells, %lld with data (generated in %.2f s)\n", columns, rows,
              static_cast<long long>(CellCount(grid)), static_cast<long long>(CellsWithData(grid)),
              Seconds(start));
  if (!enviPath.empty()) {
    WriteEnvi(enviPath, grid);
    std::printf("wrote %s and %s.hdr\n", enviPath.c_str(), enviPath.c_str());
  }
  const TerrainGrid original = grid;
  double total = 0.0;

  start = std::chrono::steady_clock::now();
  FillDepressions(grid, nullptr);
  double seconds = Seconds(start);
  total += seconds;
  std::int64_t raised = 0;
  for (std::size_t i = 0; i < grid.elevation.size(); ++i) raised += grid.elevation[i] != original.elevation[i];
  std::printf("fill depressions    %6.2f s  (%lld cells raised)\n", seconds, static_cast<long long>(raised));

  start = std::chrono::steady_clock::now();
  std::vector<std::uint8_t> codes = SteepestDescentDirections(grid, nullptr);
  seconds = Seconds(start);
  total += seconds;
  std::printf("flow directions     %6.2f s\n", seconds);

  start = std::chrono::steady_clock::now();
  FlowNetwork network = AccumulateFlow(grid, codes, nullptr);
  seconds = Seconds(start);
  total += seconds;
  std::printf("flow accumulation   %6.2f s\n", seconds);

  start = std::chrono::steady_clock::now();
  Basins basins = DelineateBasins(grid, codes, network, nullptr);
  seconds = Seconds(start);
  total += seconds;
  std::printf("basins              %6.2f s  (%zu basins, largest %d cells)\n", seconds,
              basins.summaries.size(), basins.summaries.empty() ? 0 : basins.summaries[0].cells);

  if (!writeFolder.empty()) {
    start = std::chrono::steady_clock::now();
    WriteTopoData(writeFolder, {&grid, &codes, &network, &basins}, 100);
    seconds = Seconds(start);
    total += seconds;
    std::printf("write run folder    %6.2f s\n", seconds);
  }
  std::printf("total               %6.2f s\n", total);
  return 0;
}
