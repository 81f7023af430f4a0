/*
 * Divides the terrain into river basins along the flow directions, ranks them by size and sums up
 * their cells, areas, longest path and gauge cell. A direction code of 0 marks an outlet, and each
 * outlet makes one basin. The riverNumber grid first holds provisional labels from 0, in the order
 * the outlets are met, and later the final river numbers from 1, largest basin first; cells
 * outside the flow order keep -1. FormatRiverList turns the summaries into the text of the river
 * list.
 */
#include "basins.h"

#include "river_list_file.h"

#include <algorithm>
#include <cstdio>

#include "flow_directions.h"

namespace runoff {

Basins DelineateBasins(const TerrainGrid& grid, const std::vector<std::uint8_t>& codes,
                       const FlowNetwork& network, Progress* progress) {
  const std::int64_t cells = CellCount(grid);
  BeginStage(progress, "Basins", static_cast<std::int64_t>(network.order.size()));
  Basins basins;
  std::vector<std::int32_t>& label = basins.riverNumber;
  label.assign(static_cast<std::size_t>(cells), -1);

  // Downstream cells come after their upstream cells in the order, so walking it
  // backwards reaches every outlet before the cells that drain to it.
  std::vector<std::int32_t> outlets;
  std::int64_t done = 0;
  for (auto it = network.order.rbegin(); it != network.order.rend(); ++it) {
    const std::size_t at = static_cast<std::size_t>(*it);
    if (codes[at] == 0) {
      label[at] = static_cast<std::int32_t>(outlets.size());
      outlets.push_back(*it);
    } else {
      label[at] = label[static_cast<std::size_t>(DownstreamIndex(grid, *it, codes[at]))];
    }
    Advance(progress, ++done);
  }

  // Sorts label numbers rather than the outlets themselves, so that labels already in the grid
  // still point to the right outlet.
  std::vector<std::int32_t> ranked(outlets.size());
  for (std::size_t i = 0; i < ranked.size(); ++i) ranked[i] = static_cast<std::int32_t>(i);
  std::sort(ranked.begin(), ranked.end(), [&](std::int32_t a, std::int32_t b) {
    std::int32_t sizeA = network.accumulation[static_cast<std::size_t>(outlets[static_cast<std::size_t>(a)])];
    std::int32_t sizeB = network.accumulation[static_cast<std::size_t>(outlets[static_cast<std::size_t>(b)])];
    // Outlets of equal size are ordered by cell index. Without this the numbering of ties would be
    // left to std::sort, which does not keep equal elements in order.
    if (sizeA != sizeB) return sizeA > sizeB;
    return outlets[static_cast<std::size_t>(a)] < outlets[static_cast<std::size_t>(b)];
  });
  // Turns the ranking round, from label to river number. Outlets of 5, 40 and 12 cells give ranked
  // 1, 2, 0 and so the river numbers 3, 1, 2.
  std::vector<std::int32_t> riverOfLabel(outlets.size());
  for (std::size_t rank = 0; rank < ranked.size(); ++rank) {
    riverOfLabel[static_cast<std::size_t>(ranked[rank])] = static_cast<std::int32_t>(rank + 1);
  }

  // Longest flow path ending in each cell, summed along the order.
  std::vector<std::int32_t> pathCells(static_cast<std::size_t>(cells), 0);
  // When a cell's turn comes, its entry holds the longest path arriving from upstream, and 1 is
  // added for the cell itself. Branches of 3 and 5 cells meeting in a cell give 6.
  for (std::int32_t cell : network.order) {
    const std::size_t at = static_cast<std::size_t>(cell);
    pathCells[at] += 1;
    if (codes[at] != 0) {
      std::int32_t& down = pathCells[static_cast<std::size_t>(DownstreamIndex(grid, cell, codes[at]))];
      down = std::max(down, pathCells[at]);
    }
  }

  basins.summaries.resize(outlets.size());
  std::vector<std::int64_t> gaugeCell(outlets.size(), -1);
  for (std::size_t i = 0; i < outlets.size(); ++i) {
    BasinSummary& summary = basins.summaries[static_cast<std::size_t>(riverOfLabel[i]) - 1];
    const std::size_t outlet = static_cast<std::size_t>(outlets[i]);
    summary.riverNumber = riverOfLabel[i];
    summary.cells = network.accumulation[outlet];
    summary.longestPath = pathCells[outlet];
    // A starting value, which stays if the basin lies wholly on the grid's outer ring and so gets
    // no gauge cell below.
    summary.gaugeElevation = grid.elevation[outlet];
  }
  const CellGeometry geometry = MakeCellGeometry(grid);
  const float south = static_cast<float>(SouthLatitude(grid));
  for (int row = 0; row < grid.rows; ++row) {
    const double cellArea = geometry.northSouth * geometry.eastWest[static_cast<std::size_t>(row)] / 1e6;
    // Grid rows count from the north, but this call takes the row from the south: in a grid of 100
    // rows, row 0 becomes 99.
    const double modelCellArea = ModelCellArea(south, grid.rows - 1 - row) / 1e6;
    const bool ringRow = row == 0 || row == grid.rows - 1;
    for (int column = 0; column < grid.columns; ++column) {
      const std::int64_t index = std::int64_t{row} * grid.columns + column;
      const std::size_t at = static_cast<std::size_t>(index);
      if (label[at] < 0) continue;
      const std::int32_t river = riverOfLabel[static_cast<std::size_t>(label[at])];
      // Replaces the provisional label for good. Each cell is visited once, so a final number is
      // not mapped again.
      label[at] = river;
      BasinSummary& summary = basins.summaries[static_cast<std::size_t>(river) - 1];
      summary.areaSquareKm += cellArea;
      // Cells of the outer ring count towards the basin's full area but not towards the simulated
      // cells, the model area or the choice of gauge.
      if (ringRow || column == 0 || column == grid.columns - 1) continue;
      ++summary.simulatedCells;
      summary.modelAreaSquareKm += modelCellArea;
      std::int64_t& gauge = gaugeCell[static_cast<std::size_t>(river) - 1];
      // The gauge is the inner cell with the largest accumulation. The strict comparison keeps the
      // first one met on a tie: the northernmost, then the one in the lowest column.
      if (gauge < 0 || network.accumulation[at] > network.accumulation[static_cast<std::size_t>(gauge)]) {
        gauge = index;
        summary.gaugeColumn = column + 1;
        // Numbered from 1 at the south: of 100 rows, row 0 becomes 100 and row 99 becomes 1.
        summary.gaugeRow = grid.rows - row;
        summary.gaugeElevation = grid.elevation[at];
      }
    }
  }
  char note[64];
  std::snprintf(note, sizeof note, "%zu basins", basins.summaries.size());
  EndStage(progress, note);
  return basins;
}

std::string FormatRiverList(const std::vector<BasinSummary>& summaries, int minCells) {
  std::string text;
  for (const BasinSummary& basin : summaries) {
    // The limit applies to all cells of the basin, outer ring included, and a basin of exactly
    // minCells stays. DelineateBasins ranks by size, so with its summaries the ones left out are
    // the last and the numbers listed have no gaps.
    if (basin.cells < minCells) continue;
    text += FormatRiverRecord({basin.riverNumber,
                               {basin.gaugeColumn, basin.gaugeRow, basin.cells,
                                basin.simulatedCells, basin.longestPath},
                               {basin.modelAreaSquareKm, basin.gaugeElevation}});
  }
  return text;
}

}  // namespace runoff
