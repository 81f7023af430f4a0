/*
 * Builds the study grid from its rasters: cells are allocated once, placed from the elevation
 * raster, then given direction, accumulation and river number, and linked by pointers into the
 * grid. Elevation has to be loaded before the network, because placing a cell sets the border flag
 * the network needs and clears the links. The upstream lists come last, as the inverse of the
 * downstream links. Rasters that cannot be used end in Stop.
 */
#include "cell_grid.h"

#include <new>
#include <stdexcept>

#include "d8_codes.h"
#include "model_geometry.h"
#include "raster_file.h"
#include "stop.h"

namespace runoff {

RasterReader OpenStudyRaster(const std::string& path, const std::string& name, int rows,
                             int columns) {
  RasterReader raster;
  switch (OpenRasterReader(raster, path, rows, columns)) {
    case RasterStatus::CannotOpen: Stop(name + " cannot open.");
    case RasterStatus::Short: Stop(name + " is shorter than the study area.");
    case RasterStatus::Ok: break;
  }
  return raster;
}

void ReadStudyRasterRow(RasterReader& raster, const std::string& name) {
  // A raster cut shorter after its opening must not be read as zeros.
  if (!ReadRasterRow(raster)) Stop(name + " is shorter than the study area.");
}

CellGrid CreateCellGrid(int areaRows, int areaColumns) {
  CellGrid grid;
  grid.rows = areaRows;
  grid.columns = areaColumns;
  try {
    // The product is formed in std::size_t; a count beyond what a vector can hold raises
    // length_error rather than bad_alloc.
    grid.cells.resize(std::size_t(areaRows) * areaColumns);
  } catch (const std::bad_alloc&) {
    Stop("Not enough memory for the simulation.");
  } catch (const std::length_error&) {
    Stop("Not enough memory for the simulation.");
  }
  return grid;
}

// The southern row has offset 0. With 100 rows of 30 arc-seconds, row 97 lies (100 - 1 - 97) x 30
// + 15 = 75 arc-seconds north of the corner.
void PlaceCell(GridCell& cell, int row, int column, float elevation,
               const RunParameters& parameters) {
  // Single precision, added left to right; the offsets are integer products.
  const int rows = parameters.areaRows;
  // The offsets are formed in 64 bits, so that no study area can overflow them; for
  // every area whose offsets fit an int this is the same value.
  cell.latitude = parameters.areaSouthWestLatitude * 3600 + 15 +
                  static_cast<float>(std::int64_t{rows - 1 - row} * kCellArcSeconds);
  cell.longitude = parameters.areaSouthWestLongitude * 3600 + 15 +
                   static_cast<float>(std::int64_t{column} * kCellArcSeconds);
  cell.width = ModelCellWidth(cell.latitude);
  cell.elevation = elevation;
  bool border = row == 0 || row == rows - 1 || column == 0 || column == parameters.areaColumns - 1;
  cell.isBorder = border ? 1 : 0;
  // Provisional for interior cells: ClassifyCell needs the accumulation, which is read later.
  cell.kind = border ? kBorderCell : kSlopeCell;
}

void ClearLinks(GridCell& cell) {
  cell.flowDirection = kNoDirectionYet;
  cell.rainPoint = nullptr;
  cell.downstream = nullptr;
  // RegisterUpstream takes a null slot as free, so leftovers would use up room in the list.
  for (GridCell*& slot : cell.upstream) slot = nullptr;
}

void LoadElevation(CellGrid& grid, const RunParameters& parameters, const std::string& path) {
  RasterReader dem = OpenStudyRaster(path, kElevationRaster, grid.rows, grid.columns);
  for (int r = grid.rows - 1; r >= 0; --r) {
    ReadStudyRasterRow(dem, kElevationRaster);
    for (int c = 0; c < grid.columns; ++c) {
      GridCell& cell = grid.At(r, c);
      PlaceCell(cell, r, c, RowFloat(dem, c), parameters);
      ClearLinks(cell);
    }
  }
  CloseRasterReader(dem);
}

void LinkDownstream(CellGrid& grid, int row, int column) {
  GridCell& cell = grid.At(row, column);
  int code = cell.flowDirection;
  if (code < 1 || code > 8) return;
  const std::int64_t neighbour = NeighbourIndex(row, column, code, grid.rows, grid.columns);
  // A negative index means that the direction leads out of the grid; the cell then keeps its empty
  // link.
  if (neighbour >= 0) cell.downstream = &grid.cells[static_cast<std::size_t>(neighbour)];
}

void LoadFlowNetwork(CellGrid& grid, const std::string& folder) {
  auto open = [&](const char* name) {
    return OpenStudyRaster(folder + name, name, grid.rows, grid.columns);
  };
  RasterReader directions = open(kDirectionRaster);
  RasterReader accumulations = open(kAccumulationRaster);
  RasterReader rivers = open(kRiverNumberRaster);
  for (int r = grid.rows - 1; r >= 0; --r) {
    ReadStudyRasterRow(directions, kDirectionRaster);
    ReadStudyRasterRow(accumulations, kAccumulationRaster);
    ReadStudyRasterRow(rivers, kRiverNumberRaster);
    for (int c = 0; c < grid.columns; ++c) {
      GridCell& cell = grid.At(r, c);
      cell.flowDirection = RowInt32(directions, c);
      cell.flowAccumulation = RowInt32(accumulations, c);
      cell.riverNumber = RowInt32(rivers, c);
      // Border cells and cells without a river are not checked; LinkDownstream passes over codes
      // outside 1 to 8. File rows count from the south: with 100 rows, r = 99 is file row 1.
      if (IsSetUp(cell)) CheckDirectionCode(cell.flowDirection, grid.rows - r, c + 1);
      if (cell.riverNumber >= 0) LinkDownstream(grid, r, c);
    }
  }
  CloseRasterReader(directions);
  CloseRasterReader(accumulations);
  CloseRasterReader(rivers);
}

void CheckDirectionCode(std::int32_t code, int fileRow, int fileColumn) {
  if (code >= 0 && code <= 8) return;
  // A raster in another code convention (1, 2, 4, ..., 128) must not run silently.
  Stop("flowDir.bin: code " + std::to_string(code) + " at row " + std::to_string(fileRow) +
       ", column " + std::to_string(fileColumn) + " is not a D8 direction.");
}

// Border cells may receive upstream entries but are never entered as one themselves.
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
  if (!IsSetUp(cell)) return;
  int count = 0;
  while (count < kMaxUpstream && cell.upstream[count] != nullptr) ++count;
  cell.upstreamCount = count;
}

// Two passes, since a cell's upstream neighbours may come after it in the grid. A second call
// without cleared links would enter cells twice.
void BuildUpstreamLists(CellGrid& grid) {
  for (GridCell& cell : grid.cells) RegisterUpstream(cell);
  for (GridCell& cell : grid.cells) CountUpstream(cell);
}

// The threshold itself still counts as slope: at 100, accumulation 100 is slope and 101 channel. A
// border cell passed in would lose kBorderCell.
void ClassifyCell(GridCell& cell, int channelAreaThreshold) {
  cell.kind = cell.flowAccumulation > channelAreaThreshold ? kChannelCell : kSlopeCell;
}

// IsSetUp comes first, so that IsListed is not asked about a negative river number.
bool IsSelected(const GridCell& cell, const RiverList& rivers) {
  return IsSetUp(cell) && IsListed(rivers, cell.riverNumber);
}

}  // namespace runoff
