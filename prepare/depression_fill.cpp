#include "depression_fill.h"

#include <queue>
#include <vector>

#include "d8_codes.h"

namespace runoff {

namespace {

// A cell reached from a lower one keeps its own elevation, whatever the order of the
// flood: the path it was reached by rises to it and no further. So do its
// neighbours that are not lower, and theirs, up the slope, without the priority
// queue. A lower neighbour may still be reached by a lower path, so it waits until
// the flood takes the cell from the queue at its level.
void ClimbSlope(const TerrainGrid& grid, std::vector<std::uint8_t>& closed, std::int32_t cell,
                std::vector<std::int32_t>& slopes, FloodQueue& open, std::int64_t& done) {
  const float level = grid.elevation[static_cast<std::size_t>(cell)];
  const int row = cell / grid.columns;
  const int column = cell % grid.columns;
  bool waits = false;
  for (int code = 1; code <= 8; ++code) {
    const std::int64_t neighbour = NeighbourIndex(row, column, code, grid.rows, grid.columns);
    if (neighbour < 0 || closed[static_cast<std::size_t>(neighbour)]) continue;
    if (grid.elevation[static_cast<std::size_t>(neighbour)] >= level) {
      closed[static_cast<std::size_t>(neighbour)] = 1;
      ++done;
      slopes.push_back(static_cast<std::int32_t>(neighbour));
    } else {
      waits = true;
    }
  }
  if (waits) open.push({level, cell});
}

}  // namespace

bool IsFloodSeed(const TerrainGrid& grid, std::int64_t index) {
  int row = static_cast<int>(index / grid.columns);
  int column = static_cast<int>(index % grid.columns);
  if (row == 0 || column == 0 || row == grid.rows - 1 || column == grid.columns - 1) {
    return true;
  }
  if (IsSink(grid, index)) return true;
  for (int code = 1; code <= 8; ++code) {
    std::int64_t neighbour = index + std::int64_t{kRowStep[code]} * grid.columns + kColumnStep[code];
    if (!grid.hasData[static_cast<std::size_t>(neighbour)]) return true;
  }
  return false;
}

void FillDepressions(TerrainGrid& grid, Progress* progress) {
  const std::int64_t cells = CellCount(grid);
  BeginStage(progress, "Filling depressions", cells);
  std::vector<std::uint8_t> closed(static_cast<std::size_t>(cells), 0);
  std::vector<FloodEntry> heapStorage;
  heapStorage.reserve(static_cast<std::size_t>(2 * (grid.rows + grid.columns)) + 16);
  FloodQueue open(HigherFirst{}, std::move(heapStorage));
  std::vector<std::int32_t> pits;  // FIFO: pits[pitHead..] are waiting
  std::size_t pitHead = 0;
  std::vector<std::int32_t> slopes;  // FIFO of cells at their final level
  std::size_t slopeHead = 0;
  std::vector<float>& elevation = grid.elevation;

  std::int64_t done = 0;
  for (std::int64_t index = 0; index < cells; ++index) {
    if (!grid.hasData[static_cast<std::size_t>(index)]) {
      closed[static_cast<std::size_t>(index)] = 1;
      ++done;
    } else if (IsFloodSeed(grid, index)) {
      closed[static_cast<std::size_t>(index)] = 1;
      ++done;
      open.push({elevation[static_cast<std::size_t>(index)], static_cast<std::int32_t>(index)});
    }
  }

  while (!open.empty() || pitHead < pits.size() || slopeHead < slopes.size()) {
    if (slopeHead < slopes.size()) {
      ClimbSlope(grid, closed, slopes[slopeHead++], slopes, open, done);
      if (slopeHead == slopes.size()) {
        slopes.clear();
        slopeHead = 0;
      }
      Advance(progress, done);
      continue;
    }
    std::int32_t cell;
    if (pitHead < pits.size()) {
      cell = pits[pitHead++];
      if (pitHead == pits.size()) {
        pits.clear();
        pitHead = 0;
      }
    } else {
      cell = open.top().index;
      open.pop();
    }
    Advance(progress, done);
    const float cellElevation = elevation[static_cast<std::size_t>(cell)];
    const int row = cell / grid.columns;
    const int column = cell % grid.columns;
    for (int code = 1; code <= 8; ++code) {
      std::int64_t neighbour = NeighbourIndex(row, column, code, grid.rows, grid.columns);
      if (neighbour < 0 || closed[static_cast<std::size_t>(neighbour)]) continue;
      closed[static_cast<std::size_t>(neighbour)] = 1;
      ++done;
      float& neighbourElevation = elevation[static_cast<std::size_t>(neighbour)];
      if (neighbourElevation <= cellElevation) {
        neighbourElevation = cellElevation;
        pits.push_back(static_cast<std::int32_t>(neighbour));
      } else {
        slopes.push_back(static_cast<std::int32_t>(neighbour));
      }
    }
  }
  EndStage(progress);
}

}  // namespace runoff
