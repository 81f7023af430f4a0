// The study area as the run needs it before its cells are set up: the four rasters
// of topoData/ at a few bytes per cell, row 0 in the north (the rasters on disk begin
// with the southernmost row). It gives the same network as the full cell records of
// cell_grid.h (downstream links, upstream slots in grid order, at most seven), for
// runs whose study area is far larger than the part that takes part in them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "cell_grid.h"
#include "d8_codes.h"
#include "run_parameters.h"

namespace runoff {

struct StudyArea {
  int rows = 0;
  int columns = 0;
  std::vector<float> elevation;
  std::vector<std::int8_t> direction;      // D8 code 1 to 8, or 0: no downstream cell
  std::vector<std::int32_t> accumulation;
  std::vector<std::int32_t> riverNumber;

  std::size_t Index(int row, int column) const { return std::size_t(row) * columns + column; }
  bool IsBorder(int row, int column) const {
    return row == 0 || row == rows - 1 || column == 0 || column == columns - 1;
  }
  // Interior cells with a river number (IsSetUp of cell_grid.h).
  bool IsSetUp(int row, int column) const {
    return !IsBorder(row, column) && riverNumber[Index(row, column)] >= 0;
  }
  bool HasRiver(std::size_t i) const { return riverNumber[i] >= 0; }
  int Code(std::size_t i) const { return direction[i]; }
};

// Allocates the arrays (stops when memory is short, as CreateCellGrid does).
StudyArea CreateStudyArea(int areaRows, int areaColumns);
// Reads modDem.bin, then flowDir.bin, flowAcc.bin and riverNum.bin together, with the
// stops of LoadElevation and LoadFlowNetwork.
// folder: the topoData/ folder of the run, with its "/".
void LoadStudyArea(StudyArea& area, const std::string& folder);

// Reads flowDir.bin, flowAcc.bin and riverNum.bin together, in file order, with the
// stops of LoadFlowNetwork (a direction code outside 0 to 8 on an interior cell with
// a river number among them), handing take(row, column, code, accumulation,
// riverNumber) every cell.
template <typename Take>
void ReadNetworkRasters(int rows, int columns, const std::string& folder, Take take) {
  auto open = [&](const char* name) { return OpenStudyRaster(folder + name, name, rows, columns); };
  RasterReader directions = open(kDirectionRaster);
  RasterReader accumulations = open(kAccumulationRaster);
  RasterReader rivers = open(kRiverNumberRaster);
  for (int r = rows - 1; r >= 0; --r) {
    ReadStudyRasterRow(directions, kDirectionRaster);
    ReadStudyRasterRow(accumulations, kAccumulationRaster);
    ReadStudyRasterRow(rivers, kRiverNumberRaster);
    for (int c = 0; c < columns; ++c) {
      const std::int32_t code = RowInt32(directions, c);
      const std::int32_t riverNumber = RowInt32(rivers, c);
      const bool interior = r != 0 && r != rows - 1 && c != 0 && c != columns - 1;
      if (interior && riverNumber >= 0) CheckDirectionCode(code, rows - r, c + 1);
      take(r, c, code, RowInt32(accumulations, c), riverNumber);
    }
  }
  CloseRasterReader(directions);
  CloseRasterReader(accumulations);
  CloseRasterReader(rivers);
}

// Index of the downstream cell, or -1 (LinkDownstream). Area: a StudyArea, or any
// network with the same members (network_area.h).
template <typename Area>
std::int64_t DownstreamIndexOf(const Area& area, int row, int column) {
  const std::size_t i = area.Index(row, column);
  const int code = area.Code(i);
  if (!area.HasRiver(i) || code == 0) return -1;
  return NeighbourIndex(row, column, code, area.rows, area.columns);
}
std::int64_t DownstreamIndex(const StudyArea& area, int row, int column);
// The cells in the upstream slots of a cell, in slot order (BuildUpstreamLists):
// the neighbours that drain into it, in grid order, at most seven.
struct UpstreamSlots {
  std::array<std::int64_t, kMaxUpstream> cells{};
  int count = 0;
};
template <typename Area>
UpstreamSlots UpstreamSlotsOf(const Area& area, int row, int column) {
  // A neighbour registers when it is an interior river cell with a direction that
  // leads here (RegisterUpstream); neighbours come in grid order, north row first.
  UpstreamSlots slots;
  const std::int64_t self = std::int64_t(area.Index(row, column));
  for (int r = row - 1; r <= row + 1; ++r) {
    for (int c = column - 1; c <= column + 1; ++c) {
      if (r < 0 || r >= area.rows || c < 0 || c >= area.columns || (r == row && c == column)) {
        continue;
      }
      if (!area.IsSetUp(r, c) || DownstreamIndexOf(area, r, c) != self) continue;
      if (slots.count < kMaxUpstream) slots.cells[std::size_t(slots.count++)] = std::int64_t(area.Index(r, c));
    }
  }
  return slots;
}
UpstreamSlots UpstreamOf(const StudyArea& area, int row, int column);

// The full record of a set-up cell as cell_grid.h and the setup build it, with its
// downstream cell's elevation in below (which it points to).
GridCell NetworkCell(const StudyArea& area, int row, int column, const RunParameters& parameters,
                     GridCell& below);

}  // namespace runoff
