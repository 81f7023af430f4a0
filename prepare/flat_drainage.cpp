#include "flat_drainage.h"

#include "d8_codes.h"
#include "depression_fill.h"
#include "flow_directions.h"

namespace runoff {

// A flat is a set of cells of one level connected through cells of that level;
// after filling, every flat borders on cells of its level that drain (its low
// edges). Two neighbours of the same level therefore always belong to the same flat,
// so the passes below need no labels of flats, and one greatest step count from
// higher terrain over all flats stands in for each flat's own: within a flat it is
// the same constant in every mask, so the choices stay those of the paper.

namespace {

struct Flats {
  const TerrainGrid& grid;
  std::int64_t step[9];               // index step to the neighbour of each code
  std::vector<std::uint8_t>& codes;
  std::vector<std::uint8_t> isFlat;   // 1: no lower neighbour and no outlet
  std::vector<std::int32_t> mask;     // see the header; low edges 2, other cells 0
  std::vector<std::int32_t> lowEdges;
  std::vector<std::int32_t> highEdges;
};

// Marks the flat cells and collects the edges of the flats: a low edge is a cell
// that drains and has a flat neighbour of its own level; a high edge is a flat cell
// with a higher neighbour.
std::int64_t FindFlatCells(Flats& flats) {
  const TerrainGrid& grid = flats.grid;
  const std::int64_t cells = CellCount(grid);
  std::int64_t count = 0;
  flats.isFlat.assign(static_cast<std::size_t>(cells), 0);
  for (std::int64_t index = 0; index < cells; ++index) {
    const std::size_t at = static_cast<std::size_t>(index);
    if (grid.hasData[at] && flats.codes[at] == 0 && !IsFloodSeed(grid, index)) {
      flats.isFlat[at] = 1;
      ++count;
    }
  }
  if (count == 0) return 0;
  flats.mask.assign(static_cast<std::size_t>(cells), 0);
  for (std::int64_t index = 0; index < cells; ++index) {
    if (!flats.isFlat[static_cast<std::size_t>(index)]) continue;
    const float level = grid.elevation[static_cast<std::size_t>(index)];
    bool high = false;
    // A flat cell is no seed, so all its neighbours lie inside and have data.
    for (int code = 1; code <= 8; ++code) {
      const std::int64_t n = index + flats.step[code];
      const std::size_t nat = static_cast<std::size_t>(n);
      const float z = grid.elevation[nat];
      if (z > level) {
        high = true;
      } else if (z == level && !flats.isFlat[nat] && flats.mask[nat] == 0) {
        flats.mask[nat] = 2;  // one step towards the lower edge, doubled
        flats.lowEdges.push_back(static_cast<std::int32_t>(n));
      }
    }
    if (high) flats.highEdges.push_back(static_cast<std::int32_t>(index));
  }
  return count;
}

// Breadth-first steps through flat cells of the level of each start (step 1); a
// cell is entered when fresh(cell) holds, and enter(cell, steps) is called for it.
template <typename Fresh, typename Enter>
void WalkFlats(const Flats& flats, const std::vector<std::int32_t>& starts, Fresh fresh, Enter enter) {
  const TerrainGrid& grid = flats.grid;
  std::vector<std::int32_t> level = starts;
  std::vector<std::int32_t> nextLevel;
  for (std::int32_t steps = 2; !level.empty(); ++steps) {
    nextLevel.clear();
    for (std::int32_t cell : level) {
      const float z = grid.elevation[static_cast<std::size_t>(cell)];
      const int row = cell / grid.columns;
      const int column = cell % grid.columns;
      // Flat cells lie off the edge; a start may lie on it.
      const bool inner = flats.isFlat[static_cast<std::size_t>(cell)] != 0;
      for (int code = 1; code <= 8; ++code) {
        const std::int64_t n = inner ? cell + flats.step[code]
                                     : NeighbourIndex(row, column, code, grid.rows, grid.columns);
        if (n < 0) continue;
        const std::size_t nat = static_cast<std::size_t>(n);
        if (!flats.isFlat[nat] || grid.elevation[nat] != z || !fresh(nat)) continue;
        enter(nat, steps);
        nextLevel.push_back(static_cast<std::int32_t>(n));
      }
    }
    level.swap(nextLevel);
  }
}

void BuildMask(Flats& flats) {
  std::vector<std::int32_t>& mask = flats.mask;
  // Away from higher terrain: the steps are kept negative until the second pass.
  std::int32_t height = 0;
  for (std::int32_t cell : flats.highEdges) mask[static_cast<std::size_t>(cell)] = -1;
  if (!flats.highEdges.empty()) height = 1;
  WalkFlats(
      flats, flats.highEdges, [&](std::size_t at) { return mask[at] == 0; },
      [&](std::size_t at, std::int32_t steps) {
        mask[at] = -steps;
        if (steps > height) height = steps;
      });
  // Towards the lower edge, which dominates: twice its steps.
  WalkFlats(
      flats, flats.lowEdges, [&](std::size_t at) { return mask[at] <= 0; },
      [&](std::size_t at, std::int32_t steps) {
        mask[at] = mask[at] < 0 ? height + mask[at] + 2 * steps : 2 * steps;
      });
}

std::int64_t AssignDirections(Flats& flats, const CellGeometry& geometry) {
  const TerrainGrid& grid = flats.grid;
  std::int64_t assigned = 0;
  for (int row = 0; row < grid.rows; ++row) {
    for (int column = 0; column < grid.columns; ++column) {
      const std::int64_t index = std::int64_t{row} * grid.columns + column;
      const std::size_t at = static_cast<std::size_t>(index);
      if (!flats.isFlat[at]) continue;
      const float level = grid.elevation[at];
      std::int32_t lowest = flats.mask[at];
      double shortest = 0.0;
      int best = 0;
      for (int code = 1; code <= 8; ++code) {
        const std::size_t n = static_cast<std::size_t>(index + flats.step[code]);
        if (grid.elevation[n] != level) continue;
        const std::int32_t mask = flats.mask[n];
        const double distance = NeighbourDistance(geometry, row, code);
        if (mask < lowest || (best != 0 && mask == lowest && distance < shortest)) {
          lowest = mask;
          shortest = distance;
          best = code;
        }
      }
      flats.codes[at] = static_cast<std::uint8_t>(best);
      assigned += best != 0;
    }
  }
  return assigned;
}

}  // namespace

std::int64_t DrainFlats(const TerrainGrid& grid, std::vector<std::uint8_t>& codes, Progress* progress) {
  BeginStage(progress, "Draining flats", 0);
  Flats flats{grid, {}, codes, {}, {}, {}, {}};
  for (int code = 1; code <= 8; ++code) {
    flats.step[code] = std::int64_t{kRowStep[code]} * grid.columns + kColumnStep[code];
  }
  std::int64_t assigned = 0;
  if (FindFlatCells(flats) > 0) {
    BuildMask(flats);
    assigned = AssignDirections(flats, MakeCellGeometry(grid));
  }
  EndStage(progress, std::to_string(assigned) + " cells of flats");
  return assigned;
}

}  // namespace runoff
