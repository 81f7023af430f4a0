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
};

// Allocates the arrays (stops when memory is short, as CreateCellGrid does).
StudyArea CreateStudyArea(int areaRows, int areaColumns);
// Reads modDem.bin, then flowDir.bin, flowAcc.bin and riverNum.bin together, with the
// stops of LoadElevation and LoadFlowNetwork.
void LoadStudyArea(StudyArea& area, const std::string& folder = "./topoData/");

// Index of the downstream cell, or -1 (LinkDownstream).
std::int64_t DownstreamIndex(const StudyArea& area, int row, int column);
// The cells in the upstream slots of a cell, in slot order (BuildUpstreamLists):
// the neighbours that drain into it, in grid order, at most seven.
struct UpstreamSlots {
  std::array<std::int64_t, kMaxUpstream> cells{};
  int count = 0;
};
UpstreamSlots UpstreamOf(const StudyArea& area, int row, int column);

// The full record of a set-up cell as cell_grid.h and the setup build it, with its
// downstream cell's elevation in below (which it points to).
GridCell NetworkCell(const StudyArea& area, int row, int column, const RunParameters& parameters,
                     GridCell& below);

}  // namespace runoff
