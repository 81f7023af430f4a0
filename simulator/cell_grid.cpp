#include "cell_grid.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>
#include <sys/stat.h>

#include "stop.h"

namespace {

// A raster file of 4-byte values, read one file row (areaColumns values) at a time.
struct RasterFile {
  std::FILE* file = nullptr;
  std::vector<char> row;
};

// Opens folder + name and checks that it holds the whole study area; stops otherwise.
RasterFile OpenRaster(const std::string& path, const std::string& name, int rows, int columns) {
  RasterFile raster;
  raster.file = std::fopen(path.c_str(), "rb");
  if (raster.file == nullptr) Stop(name + " cannot open.");
  struct stat status;
  long long needed = 4LL * rows * columns;
  if (fstat(fileno(raster.file), &status) != 0 || !S_ISREG(status.st_mode) ||
      status.st_size < needed) {
    Stop(name + " is shorter than the study area.");
  }
  raster.row.resize(std::size_t(4) * columns);
  return raster;
}

// Value c of the current file row, reinterpreted as T (little-endian on disk).
template <typename T>
T RowValue(const RasterFile& raster, int column) {
  T value;
  std::memcpy(&value, raster.row.data() + std::size_t(4) * column, 4);
  return value;
}

void ReadRow(RasterFile& raster) {
  // The size was checked at opening, so a full row is always there.
  if (std::fread(raster.row.data(), 1, raster.row.size(), raster.file) != raster.row.size()) {
    std::memset(raster.row.data(), 0, raster.row.size());
  }
}

void CloseRaster(RasterFile& raster) {
  std::fclose(raster.file);
  raster.file = nullptr;
}

// Neighbour offsets of the D8 codes 1 (north) to 8 (north-west), row 0 in the north.
constexpr int kRowOffset[9] = {0, -1, -1, 0, 1, 1, 1, 0, -1};
constexpr int kColumnOffset[9] = {0, 0, 1, 1, 1, 0, -1, -1, -1};

}  // namespace

CellGrid CreateCellGrid(int areaRows, int areaColumns) {
  CellGrid grid;
  grid.rows = areaRows;
  grid.columns = areaColumns;
  try {
    // The row count is widened before the product, so 50000 x 50000 cells do not overflow an int.
    // A count beyond what a vector can hold throws length_error rather than bad_alloc, hence two
    // handlers.
    grid.cells.resize(std::size_t(areaRows) * areaColumns);
  } catch (const std::bad_alloc&) {
    Stop("Not enough memory for the simulation.");
  } catch (const std::length_error&) {
    Stop("Not enough memory for the simulation.");
  }
  return grid;
}

void PlaceCell(GridCell& cell, int row, int column, float elevation,
               const RunParameters& parameters) {
  // Single precision, added left to right; the offsets are integer products.
  const int rows = parameters.areaRows;
  cell.latitude = parameters.areaSouthWestLatitude * 3600 + 15 + (rows - 1 - row) * 30;
  cell.longitude = parameters.areaSouthWestLongitude * 3600 + 15 + column * 30;
  // 3.14 stands for pi here; the cosine is rounded to float before the float product.
  float cosine = static_cast<float>(std::cos(double(cell.latitude) / 3600 / 180 * 3.14));
  cell.width = cosine * 926.6f;
  cell.elevation = elevation;
  bool border = row == 0 || row == rows - 1 || column == 0 || column == parameters.areaColumns - 1;
  cell.isBorder = border ? 1 : 0;
  cell.kind = border ? kBorderCell : kSlopeCell;
}

// RegisterUpstream takes the first null slot, so the slots must be emptied before any cell is
// registered.
void ClearLinks(GridCell& cell) {
  cell.flowDirection = kNoDirectionYet;
  cell.rainPoint = nullptr;
  cell.downstream = nullptr;
  for (GridCell*& slot : cell.upstream) slot = nullptr;
}

void LoadElevation(CellGrid& grid, const RunParameters& parameters, const std::string& path) {
  RasterFile dem = OpenRaster(path, "modDem.bin", grid.rows, grid.columns);
  for (int r = grid.rows - 1; r >= 0; --r) {
    ReadRow(dem);
    for (int c = 0; c < grid.columns; ++c) {
      GridCell& cell = grid.At(r, c);
      PlaceCell(cell, r, c, RowValue<float>(dem, c), parameters);
      ClearLinks(cell);
    }
  }
  CloseRaster(dem);
}

void LinkDownstream(CellGrid& grid, int row, int column) {
  GridCell& cell = grid.At(row, column);
  int code = cell.flowDirection;
  if (code < 1 || code > 8) return;
  int r = row + kRowOffset[code];
  int c = column + kColumnOffset[code];
  if (r < 0 || r >= grid.rows || c < 0 || c >= grid.columns) return;
  cell.downstream = &grid.At(r, c);
}

void LoadFlowNetwork(CellGrid& grid, const std::string& folder) {
  RasterFile directions = OpenRaster(folder + "flowDir.bin", "flowDir.bin", grid.rows, grid.columns);
  RasterFile accumulations =
      OpenRaster(folder + "flowAcc.bin", "flowAcc.bin", grid.rows, grid.columns);
  RasterFile rivers = OpenRaster(folder + "riverNum.bin", "riverNum.bin", grid.rows, grid.columns);
  for (int r = grid.rows - 1; r >= 0; --r) {
    ReadRow(directions);
    ReadRow(accumulations);
    ReadRow(rivers);
    for (int c = 0; c < grid.columns; ++c) {
      GridCell& cell = grid.At(r, c);
      cell.flowDirection = RowValue<std::int32_t>(directions, c);
      cell.flowAccumulation = RowValue<std::int32_t>(accumulations, c);
      cell.riverNumber = RowValue<std::int32_t>(rivers, c);
      if (IsSetUp(cell) && (cell.flowDirection < 0 || cell.flowDirection > 8)) {
        // A raster in another code convention (1, 2, 4, ..., 128) must not run silently.
        Stop("flowDir.bin: code " + std::to_string(cell.flowDirection) + " at row " +
             std::to_string(grid.rows - r) + ", column " + std::to_string(c + 1) +
             " is not a D8 direction.");
      }
      if (cell.riverNumber >= 0) LinkDownstream(grid, r, c);
    }
  }
  CloseRaster(directions);
  CloseRaster(accumulations);
  CloseRaster(rivers);
}

void RegisterUpstream(GridCell& cell) {
  if (cell.riverNumber < 0 || cell.isBorder != 0 || cell.flowDirection == 0 ||
      cell.downstream == nullptr) {
    return;
  }
  // A cell whose seven slots are taken receives no more entries.
  for (GridCell*& slot : cell.downstream->upstream) {
    if (slot == nullptr) {
      slot = &cell;
      return;
    }
  }
}

void CountUpstream(GridCell& cell) {
  // A border cell can have filled slots, since interior cells may drain into it, yet its count is
  // left unchanged.
  if (!IsSetUp(cell)) return;
  int count = 0;
  while (count < kMaxUpstream && cell.upstream[count] != nullptr) ++count;
  cell.upstreamCount = count;
}

void BuildUpstreamLists(CellGrid& grid) {
  // Registration must finish for the whole grid before counting, because a cell's upstream
  // neighbours may come after it in the grid.
  for (GridCell& cell : grid.cells) RegisterUpstream(cell);
  for (GridCell& cell : grid.cells) CountUpstream(cell);
}

void ClassifyCell(GridCell& cell, int channelAreaThreshold) {
  // The test is strict: with a threshold of 100, an accumulation of 100 is a slope and 101 a
  // channel. It also overwrites kBorderCell, and InitHydraulics repeats the same test instead of
  // reading kind.
  cell.kind = cell.flowAccumulation > channelAreaThreshold ? kChannelCell : kSlopeCell;
}

bool IsSelected(const GridCell& cell, const RiverList& rivers) {
  return IsSetUp(cell) && IsListed(rivers, cell.riverNumber);
}
