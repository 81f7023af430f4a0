// Times the stages of basin preparation on a generated terrain of 10 million cells
// (4000 x 2500, 30 arc-seconds, a large basin's size) and prints seconds per stage,
// three ways side by side: the epsilon fill the preparation used before flats were
// drained (epsilon_fill.h), today's fill with flat drainage, and breaching before
// that fill. First it shows what each does on an all-flat 50 x 40 terrain.
//
//   prepare_bench [COLUMNS ROWS] [--write RUN_FOLDER] [--envi PATH]
//
// --write also times writing the run folder (today's way); --envi writes the terrain
// as an ENVI raster (PATH and PATH.hdr) that GDAL reads, for timing prepare_basin end
// to end.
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
#include "depression_breach.h"
#include "depression_fill.h"
#include "epsilon_fill.h"
#include "flat_drainage.h"
#include "flow_accumulation.h"
#include "flow_directions.h"
#include "run_folder.h"
#include "stream_network.h"
#include "terrain_grid.h"

using namespace runoff;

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

enum class Method { EpsilonFill, FillAndDrainFlats, BreachFillAndDrainFlats };

struct Prepared {
  TerrainGrid grid;
  std::vector<std::uint8_t> codes;
  FlowNetwork network;
  Basins basins;
};

// Fill (or breach and fill) and directions the given way; prints the stage times
// when label is not null and adds them to total.
Prepared FillAndDirect(const TerrainGrid& terrain, Method method, const char* label, double& total) {
  Prepared p{terrain, {}, {}, {}};
  auto stage = [&](const char* name, auto work) {
    auto start = std::chrono::steady_clock::now();
    work();
    const double seconds = Seconds(start);
    total += seconds;
    if (label != nullptr) std::printf("  %-24s %6.2f s\n", name, seconds);
  };
  if (label != nullptr) std::printf("%s\n", label);
  if (method == Method::EpsilonFill) {
    stage("fill with epsilon", [&] { FillDepressionsWithEpsilon(p.grid); });
  } else {
    if (method == Method::BreachFillAndDrainFlats) {
      stage("breach depressions", [&] { BreachDepressions(p.grid, kDefaultBreachLength, nullptr); });
    }
    stage("fill depressions", [&] { FillDepressions(p.grid, nullptr); });
  }
  stage("flow directions", [&] { p.codes = SteepestDescentDirections(p.grid, nullptr); });
  if (method != Method::EpsilonFill) stage("drain flats", [&] { DrainFlats(p.grid, p.codes, nullptr); });
  stage("flow accumulation", [&] { p.network = AccumulateFlow(p.grid, p.codes, nullptr); });
  stage("basins", [&] { p.basins = DelineateBasins(p.grid, p.codes, p.network, nullptr); });
  return p;
}

// Mean number of steps from a cell with data to its outlet.
double MeanFlowPath(const Prepared& p) {
  std::vector<std::int32_t> steps(p.codes.size(), 0);
  double sum = 0.0;
  for (auto it = p.network.order.rbegin(); it != p.network.order.rend(); ++it) {
    const std::size_t at = static_cast<std::size_t>(*it);
    if (p.codes[at] != 0) steps[at] = 1 + steps[static_cast<std::size_t>(DownstreamIndex(p.grid, *it, p.codes[at]))];
    sum += steps[at];
  }
  return sum / static_cast<double>(p.network.order.size());
}

void ShowAllFlat() {
  TerrainGrid flat = MakeTerrainGrid(40, 50);
  flat.northLatitude = 50.0;
  std::printf("all-flat 50 x 40 terrain (2000 cells):\n");
  for (Method method : {Method::EpsilonFill, Method::FillAndDrainFlats}) {
    double unused = 0.0;
    Prepared p = FillAndDirect(flat, method, nullptr, unused);
    std::printf("  %-28s largest basin %4d cells, mean flow path %5.1f steps\n",
                method == Method::EpsilonFill ? "fill with epsilon" : "fill and drain flats",
                p.basins.summaries[0].cells, MeanFlowPath(p));
  }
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
  ShowAllFlat();
  auto start = std::chrono::steady_clock::now();
  TerrainGrid grid = GenerateTerrain(columns, rows);
  std::printf("terrain: %d x %d = %lld cells, %lld with data (generated in %.2f s)\n", columns, rows,
              static_cast<long long>(CellCount(grid)), static_cast<long long>(CellsWithData(grid)),
              Seconds(start));
  if (!enviPath.empty()) {
    WriteEnvi(enviPath, grid);
    std::printf("wrote %s and %s.hdr\n", enviPath.c_str(), enviPath.c_str());
  }

  double before = 0.0;
  Prepared old = FillAndDirect(grid, Method::EpsilonFill, "before: fill with epsilon", before);
  std::printf("  %-24s %6.2f s  (%zu basins, largest %d cells, mean flow path %.1f steps)\n", "total",
              before, old.basins.summaries.size(), old.basins.summaries[0].cells, MeanFlowPath(old));
  old = {};

  double today = 0.0;
  Prepared p = FillAndDirect(grid, Method::FillAndDrainFlats, "today: fill and drain flats", today);
  start = std::chrono::steady_clock::now();
  std::vector<std::uint8_t> listed(p.basins.summaries.size() + 1, 0);
  for (const BasinSummary& basin : p.basins.summaries) listed[static_cast<std::size_t>(basin.riverNumber)] = basin.cells >= 100;
  std::vector<StreamReach> reaches = TraceStreams(p.grid, p.codes, p.network, p.basins, listed, 20);
  double seconds = Seconds(start);
  today += seconds;
  std::printf("  %-24s %6.2f s  (%zu reaches)\n", "stream network", seconds, reaches.size());
  if (!writeFolder.empty()) {
    start = std::chrono::steady_clock::now();
    WriteTopoData(writeFolder, {&p.grid, &p.codes, &p.network, &p.basins}, 100);
    seconds = Seconds(start);
    today += seconds;
    std::printf("  %-24s %6.2f s\n", "write run folder", seconds);
  }
  std::printf("  %-24s %6.2f s  (%zu basins, largest %d cells, mean flow path %.1f steps; %.2f x before)\n",
              "total", today, p.basins.summaries.size(), p.basins.summaries[0].cells, MeanFlowPath(p),
              today / before);
  p = {};

  double breached = 0.0;
  p = FillAndDirect(grid, Method::BreachFillAndDrainFlats, "--breach: breach, fill and drain flats", breached);
  std::int64_t lowered = 0;
  for (std::size_t i = 0; i < grid.elevation.size(); ++i) lowered += p.grid.elevation[i] < grid.elevation[i];
  std::printf("  %-24s %6.2f s  (%lld cells lowered; %.2f x before)\n", "total", breached,
              static_cast<long long>(lowered), breached / before);
  return 0;
}
