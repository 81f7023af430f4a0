// The study area as the decomposition of a run over processes needs it, before any
// cell is set up: for every cell its D8 code and whether it has a river number and
// a listed one, in one byte, and its flow accumulation; five bytes a cell, without
// the elevation. It gives the same network as the StudyArea of the same rasters
// (study_area.h): the same downstream links, upstream slots and selected cells.
//
// The cells that a process sets up then take their elevations and those of their
// downstream cells from the elevation raster, which is read only in the rows that
// hold them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "cell_grid.h"
#include "river_list.h"
#include "run_parameters.h"
#include "study_area.h"

namespace runoff {

struct NetworkArea {
  int rows = 0;
  int columns = 0;
  std::vector<std::uint8_t> links;          // D8 code (0: none) | kHasRiver | kListedRiver
  std::vector<std::int32_t> accumulation;

  static constexpr std::uint8_t kCodeBits = 0x0F;
  static constexpr std::uint8_t kHasRiver = 0x10;
  static constexpr std::uint8_t kListedRiver = 0x20;

  std::size_t Index(int row, int column) const { return std::size_t(row) * columns + column; }
  bool IsBorder(int row, int column) const {
    return row == 0 || row == rows - 1 || column == 0 || column == columns - 1;
  }
  bool HasRiver(std::size_t i) const { return (links[i] & kHasRiver) != 0; }
  bool IsListedAt(std::size_t i) const { return (links[i] & kListedRiver) != 0; }
  int Code(std::size_t i) const { return links[i] & kCodeBits; }
  bool IsSetUp(int row, int column) const { return !IsBorder(row, column) && HasRiver(Index(row, column)); }
};

// Checks modDem.bin as LoadStudyArea does (its stops come first), then reads
// flowDir.bin, flowAcc.bin and riverNum.bin with the stops of LoadStudyArea.
// folder: the topoData/ folder of the run, with its "/".
NetworkArea LoadNetworkArea(int areaRows, int areaColumns, const RiverList& rivers, const std::string& folder);
// The same from a study area in memory.
NetworkArea NetworkOf(const StudyArea& area, const RiverList& rivers);

UpstreamSlots UpstreamOf(const NetworkArea& area, int row, int column);

// The elevations of cells (study-area indices, ascending), in their order.
using ElevationSource = std::function<std::vector<float>(const std::vector<std::int64_t>& cells)>;
// Reads them from modDem.bin, only the rows that hold them.
std::vector<float> ReadElevationsOf(const std::vector<std::int64_t>& cells, int areaRows, int areaColumns,
                                    const std::string& path);

// The full record of a set-up cell as NetworkCell builds it from a StudyArea, with
// the elevations of the cell and of its downstream cell given.
GridCell NetworkCellOf(const NetworkArea& area, int row, int column, float elevation, float belowElevation,
                       const RunParameters& parameters, GridCell& below);

}  // namespace runoff
