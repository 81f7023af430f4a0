/*
 * Turns gauge coordinates into grid cells and divides the terrain into one numbered basin per
 * outlet. A point is first located and may then be snapped, and the resulting cell indices form
 * the outlet list that both BasinsAboveOutlets and EdgeContacts take. The position in that list is
 * the river number less one, so the same list in the same order must go to both. Cell indices run
 * row by row from the north-west corner, while gauge positions and the edge report count from 1 at
 * the west and at the south.
 */
#include "outlets.h"

#include <algorithm>
#include <cmath>

#include "cell_snap.h"
#include "depression_fill.h"
#include "flow_directions.h"

namespace runoff {

namespace {

bool OnOuterRing(const TerrainGrid& grid, int row, int column) {
  return row == 0 || column == 0 || row == grid.rows - 1 || column == grid.columns - 1;
}

}  // namespace

std::int64_t LocateOutlet(const TerrainGrid& grid, const OutletPoint& point, std::string& reason) {
  // With the west edge at 10, a cell size of 0.5 and longitude 11.2, floor(2.4) gives column 2.
  // Rows count downwards from the north edge, hence the reversed subtraction.
  const double column = std::floor((point.longitude - grid.westLongitude) / grid.cellSize);
  const double row = std::floor((grid.northLatitude - point.latitude) / grid.cellSize);
  // Tested while still double, because converting an out-of-range double to int is undefined. The
  // negated form also turns away NaN, for which each comparison is false.
  if (!(column >= 0 && column < grid.columns && row >= 0 && row < grid.rows)) {
    reason = "lies outside the elevation model";
    return -1;
  }
  const int r = static_cast<int>(row);
  const int c = static_cast<int>(column);
  const std::int64_t index = std::int64_t{r} * grid.columns + c;
  if (!grid.hasData[static_cast<std::size_t>(index)]) {
    reason = "lies on a cell without data";
    return -1;
  }
  if (OnOuterRing(grid, r, c)) {
    reason = "lies on the grid's outer ring, which the simulator does not simulate";
    return -1;
  }
  return index;
}

std::int64_t SnapOutlet(const TerrainGrid& grid, const FlowNetwork& network, std::int64_t cell,
                        int snapCells) {
  const GridSpot centre{static_cast<int>(cell / grid.columns), static_cast<int>(cell % grid.columns)};
  // Off the outer ring, as an outlet must be.
  const SnapBounds bounds{1, grid.rows - 2, 1, grid.columns - 2};
  const SnapScore accumulation = [&](const GridSpot& spot) {
    return double(network.accumulation[static_cast<std::size_t>(std::int64_t{spot.row} * grid.columns + spot.column)]);
  };
  // The search starts from the located cell, so the outlet stays there unless SnapToBestCell
  // replaces it.
  GridSpot best = centre;
  SnapToBestCell(centre, snapCells, bounds, accumulation, best);
  return std::int64_t{best.row} * grid.columns + best.column;
}

Basins BasinsAboveOutlets(const TerrainGrid& grid, const std::vector<std::uint8_t>& codes,
                          const FlowNetwork& network, const std::vector<std::int64_t>& outlets) {
  const std::size_t cells = static_cast<std::size_t>(CellCount(grid));
  Basins basins;
  std::vector<std::int32_t>& label = basins.riverNumber;
  label.assign(cells, -1);
  for (std::size_t n = 0; n < outlets.size(); ++n) {
    // Outlets get their numbers before the walk, so that cells above can copy them. Were a cell
    // listed twice, the later number would overwrite the earlier one.
    label[static_cast<std::size_t>(outlets[n])] = static_cast<std::int32_t>(n + 1);
  }
  // Downstream before upstream: a cell takes the number of the cell below it unless
  // it is an outlet itself.
  std::vector<std::uint8_t> isOutlet(cells, 0);
  for (std::int64_t outlet : outlets) isOutlet[static_cast<std::size_t>(outlet)] = 1;
  // On a path a, b, c, d with outlet 1 at c and outlet 2 at a, d stays -1, c is 1, b copies 1 from
  // c, and a keeps 2. The reverse walk is needed because b can copy only a number that c already
  // has.
  for (auto it = network.order.rbegin(); it != network.order.rend(); ++it) {
    const std::size_t at = static_cast<std::size_t>(*it);
    // Code 0 leads to no cell below, so such a cell keeps -1 unless it is an outlet.
    if (isOutlet[at] || codes[at] == 0) continue;
    label[at] = label[static_cast<std::size_t>(DownstreamIndex(grid, *it, codes[at]))];
  }
  // Longest flow path ending in each cell, within its river.
  std::vector<std::int32_t> pathCells(cells, 0);
  for (std::int32_t cell : network.order) {
    const std::size_t at = static_cast<std::size_t>(cell);
    if (label[at] < 0) continue;
    // Until now the entry held the longest path arriving from upstream, and the cell adds itself.
    // Where branches of 3 and 5 cells meet, the result is 6. The forward order makes sure that
    // both branches are complete by then.
    pathCells[at] += 1;
    // An outlet hands nothing on, so the river below it measures its paths without the cells of
    // the river above.
    if (codes[at] == 0 || isOutlet[at]) continue;
    std::int32_t& down = pathCells[static_cast<std::size_t>(DownstreamIndex(grid, cell, codes[at]))];
    down = std::max(down, pathCells[at]);
  }
  basins.summaries.resize(outlets.size());
  for (std::size_t n = 0; n < outlets.size(); ++n) {
    BasinSummary& summary = basins.summaries[n];
    const std::size_t at = static_cast<std::size_t>(outlets[n]);
    summary.riverNumber = static_cast<int>(n + 1);
    summary.gaugeColumn = static_cast<int>(outlets[n] % grid.columns) + 1;
    // With 100 rows, grid row 0 becomes 100 and grid row 99 becomes 1.
    summary.gaugeRow = grid.rows - static_cast<int>(outlets[n] / grid.columns);
    summary.longestPath = pathCells[at];
    summary.gaugeElevation = grid.elevation[at];
  }
  const CellGeometry geometry = MakeCellGeometry(grid);
  const float south = static_cast<float>(SouthLatitude(grid));
  for (int row = 0; row < grid.rows; ++row) {
    const double cellArea = geometry.northSouth * geometry.eastWest[static_cast<std::size_t>(row)] / 1e6;
    // ModelCellArea is given the row counted from 0 at the south, the opposite of the loop's row.
    // This area is added for simulated cells only, whereas cellArea is added for the outer ring as
    // well.
    const double modelCellArea = ModelCellArea(south, grid.rows - 1 - row) / 1e6;
    for (int column = 0; column < grid.columns; ++column) {
      const std::int32_t river = label[static_cast<std::size_t>(std::int64_t{row} * grid.columns + column)];
      if (river < 0) continue;
      BasinSummary& summary = basins.summaries[static_cast<std::size_t>(river) - 1];
      ++summary.cells;
      const bool simulated = !OnOuterRing(grid, row, column);
      summary.simulatedCells += simulated;
      summary.areaSquareKm += cellArea;
      if (simulated) summary.modelAreaSquareKm += modelCellArea;
    }
  }
  return basins;
}

std::vector<EdgeContact> EdgeContacts(const TerrainGrid& grid, const Basins& basins,
                                      const std::vector<std::int64_t>& outlets) {
  std::vector<EdgeContact> contacts(basins.summaries.size());
  for (std::size_t n = 0; n < contacts.size(); ++n) contacts[n].riverNumber = static_cast<int>(n + 1);
  const std::int64_t cells = CellCount(grid);
  for (std::int64_t index = 0; index < cells; ++index) {
    const std::int32_t river = basins.riverNumber[static_cast<std::size_t>(index)];
    if (river < 1 || static_cast<std::size_t>(river) > contacts.size()) continue;
    // The outlet itself is expected to touch an edge or a gap, so it is not reported.
    if (index == outlets[static_cast<std::size_t>(river) - 1] || IsSink(grid, index) ||
        !IsFloodSeed(grid, index)) {
      continue;
    }
    EdgeContact& contact = contacts[static_cast<std::size_t>(river) - 1];
    // The count is still 0 only at the first hit, so firstCell keeps the lowest index.
    if (contact.cells++ == 0) contact.firstCell = index;
  }
  return contacts;
}

std::string FormatEdgeContacts(const TerrainGrid& grid, const std::vector<EdgeContact>& contacts) {
  std::string text;
  for (const EdgeContact& contact : contacts) {
    // The explicit test for -1 matters for the row: integer division would turn -1 into grid row 0
    // on a grid of several columns and report the northernmost row.
    const int column = contact.firstCell < 0 ? 0 : static_cast<int>(contact.firstCell % grid.columns) + 1;
    const int row = contact.firstCell < 0 ? 0 : grid.rows - static_cast<int>(contact.firstCell / grid.columns);
    text += std::to_string(contact.riverNumber) + " " + std::to_string(contact.cells) + " " +
            std::to_string(column) + " " + std::to_string(row) + "\n";
  }
  return text;
}

}  // namespace runoff
