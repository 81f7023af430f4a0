#include "depression_breach.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "d8_codes.h"
#include "depression_fill.h"

namespace runoff {

namespace {

constexpr std::uint8_t kUnknown = 0;
constexpr std::uint8_t kDrains = 1;    // a path of non-rising elevation leads to an outlet
constexpr std::uint8_t kGivenUp = 2;   // left to the filling

struct SearchEntry {
  float cost;
  std::int32_t index;
};

constexpr float kUnreached = std::numeric_limits<float>::infinity();

// What a search knows of a cell, in one place so that a step touches one cache line.
struct SearchCell {
  float cost = kUnreached;  // of the cheapest path found from the pit
  std::uint16_t length = 0; // its cells
  std::uint8_t back = 0;    // code of the step back toward the pit
  std::uint8_t state = 0;   // kUnknown, kDrains or kGivenUp, kept across searches
};

// The heap's order: lower cost first, ties to the lower cell index.
struct CheaperFirst {
  bool operator()(const SearchEntry& a, const SearchEntry& b) const {
    if (a.cost != b.cost) return a.cost > b.cost;
    return a.index > b.index;
  }
};

constexpr std::uint8_t kNoData = 0;
constexpr std::uint8_t kSeed = 1;
constexpr std::uint8_t kInner = 2;  // all eight neighbours inside, with data

// Index steps to the neighbour of each code, for cells off the grid's edge.
struct NeighbourSteps {
  std::int64_t step[9];
};

NeighbourSteps MakeNeighbourSteps(const TerrainGrid& grid) {
  NeighbourSteps steps{};
  for (int code = 1; code <= 8; ++code) steps.step[code] = std::int64_t{kRowStep[code]} * grid.columns + kColumnStep[code];
  return steps;
}

// For an inner cell.
bool HasLowerNeighbour(const TerrainGrid& grid, const NeighbourSteps& steps, std::int64_t index) {
  const float z = grid.elevation[static_cast<std::size_t>(index)];
  for (int code = 1; code <= 8; ++code) {
    if (grid.elevation[static_cast<std::size_t>(index + steps.step[code])] < z) return true;
  }
  return false;
}

// kSeed for the cells with data that are seeds of the flood (outlets), kInner for
// the others, kNoData for the cells without data.
std::vector<std::uint8_t> ClassifyCells(const TerrainGrid& grid, const NeighbourSteps& steps) {
  const std::int64_t cells = CellCount(grid);
  std::vector<std::uint8_t> kind(static_cast<std::size_t>(cells), kNoData);
  for (int row = 0; row < grid.rows; ++row) {
    const bool edgeRow = row == 0 || row == grid.rows - 1;
    for (int column = 0; column < grid.columns; ++column) {
      const std::int64_t index = std::int64_t{row} * grid.columns + column;
      if (!grid.hasData[static_cast<std::size_t>(index)]) continue;
      bool seed = edgeRow || column == 0 || column == grid.columns - 1 || IsSink(grid, index);
      for (int code = 1; code <= 8 && !seed; ++code) {
        seed = !grid.hasData[static_cast<std::size_t>(index + steps.step[code])];
      }
      kind[static_cast<std::size_t>(index)] = seed ? kSeed : kInner;
    }
  }
  return kind;
}

// Raises every single-cell pit to its lowest neighbour.
std::int64_t RaiseSingleCellPits(TerrainGrid& grid, const NeighbourSteps& steps,
                                 const std::vector<std::uint8_t>& kind) {
  std::int64_t raised = 0;
  const std::int64_t cells = CellCount(grid);
  for (std::int64_t index = 0; index < cells; ++index) {
    const std::size_t at = static_cast<std::size_t>(index);
    if (kind[at] != kInner) continue;
    float lowest = std::numeric_limits<float>::infinity();
    for (int code = 1; code <= 8; ++code) {
      lowest = std::min(lowest, grid.elevation[static_cast<std::size_t>(index + steps.step[code])]);
    }
    if (lowest > grid.elevation[at]) {
      grid.elevation[at] = lowest;
      ++raised;
    }
  }
  return raised;
}

// The per-cell state of the searches; cost, length and back are only meaningful for
// the cells a search touched, and are reset after it.
struct Searches {
  TerrainGrid& grid;
  NeighbourSteps steps;
  int maxLength;
  std::vector<std::uint8_t> kind;  // ClassifyCells
  std::vector<SearchCell> cells;
  std::vector<std::int32_t> touched;
  std::vector<std::int32_t> free;  // cells of the pit's level reached at no cost
  std::vector<SearchEntry> open;   // the search's heap, kept for the next search
};

bool IsExit(const Searches& s, std::int64_t index, float level) {
  const std::size_t at = static_cast<std::size_t>(index);
  const float z = s.grid.elevation[at];
  return z < level || s.kind[at] == kSeed || (s.cells[at].state == kDrains && z <= level);
}

// Lowers the path from exit back to the pit to the pit's level; returns the cells lowered.
std::int64_t CarveChannel(Searches& s, std::int64_t exit, std::int64_t pit, float level) {
  std::int64_t lowered = 0;
  std::int64_t cell = exit;
  while (cell != pit) {
    const std::size_t at = static_cast<std::size_t>(cell);
    if (s.grid.elevation[at] > level && !IsSink(s.grid, cell)) {
      s.grid.elevation[at] = level;
      ++lowered;
    }
    s.cells[at].state = kDrains;
    const int code = s.cells[at].back;
    cell += s.steps.step[code];
  }
  return lowered;
}

// One least-cost search from pit; returns the exit found, or -1.
std::int64_t SearchExit(Searches& s, std::int64_t pit) {
  const TerrainGrid& grid = s.grid;
  const float level = grid.elevation[static_cast<std::size_t>(pit)];
  std::vector<SearchEntry>& open = s.open;
  open.clear();
  s.cells[static_cast<std::size_t>(pit)].cost = 0.0f;
  s.cells[static_cast<std::size_t>(pit)].length = 0;
  s.touched.push_back(static_cast<std::int32_t>(pit));
  open.push_back({0.0f, static_cast<std::int32_t>(pit)});
  while (!open.empty()) {
    std::pop_heap(open.begin(), open.end(), CheaperFirst{});
    const SearchEntry entry = open.back();
    open.pop_back();
    const SearchCell& here = s.cells[static_cast<std::size_t>(entry.index)];
    if (entry.cost > here.cost) continue;
    if (entry.index != pit && IsExit(s, entry.index, level)) return entry.index;
    if (entry.cost == 0.0f) s.free.push_back(entry.index);
    if (here.length >= s.maxLength) continue;
    // Only the pit and inner cells get here: every neighbour lies inside.
    for (int code = 1; code <= 8; ++code) {
      const std::int64_t n = entry.index + s.steps.step[code];
      const std::size_t nat = static_cast<std::size_t>(n);
      if (s.kind[nat] == kNoData) continue;
      const float step = std::max(0.0f, grid.elevation[nat] - level);
      const float total = entry.cost + step;
      SearchCell& next = s.cells[nat];
      if (total < next.cost) {
        if (next.cost == kUnreached) s.touched.push_back(static_cast<std::int32_t>(n));
        next.cost = total;
        next.length = static_cast<std::uint16_t>(here.length + 1);
        next.back = static_cast<std::uint8_t>((code + 3) % 8 + 1);  // the opposite code
        // An exit reached at no extra cost is the cheapest there is: every other
        // path still open costs at least as much.
        if (step == 0.0f && IsExit(s, n, level)) return n;
        open.push_back({total, static_cast<std::int32_t>(n)});
        std::push_heap(open.begin(), open.end(), CheaperFirst{});
      }
    }
  }
  return -1;
}

void ResetSearch(Searches& s) {
  for (std::int32_t cell : s.touched) s.cells[static_cast<std::size_t>(cell)].cost = kUnreached;
  s.touched.clear();
  s.free.clear();
}

}  // namespace

BreachSummary BreachDepressions(TerrainGrid& grid, int maxLength, Progress* progress) {
  BeginStage(progress, "Breaching depressions", 0);
  BreachSummary summary;
  const NeighbourSteps steps = MakeNeighbourSteps(grid);
  Searches s{grid, steps, std::min(maxLength, kLongestBreach), ClassifyCells(grid, steps), {}, {}, {}, {}};
  summary.singleCellPits = RaiseSingleCellPits(grid, steps, s.kind);
  const std::int64_t cells = CellCount(grid);
  // Lowest first, ties to the lower index; sorted with their elevations at hand.
  struct Pit {
    float elevation;
    std::int32_t index;
  };
  std::vector<Pit> pits;
  for (std::int64_t index = 0; index < cells; ++index) {
    if (s.kind[static_cast<std::size_t>(index)] == kInner && !HasLowerNeighbour(grid, steps, index)) {
      pits.push_back({grid.elevation[static_cast<std::size_t>(index)], static_cast<std::int32_t>(index)});
    }
  }
  std::sort(pits.begin(), pits.end(), [](const Pit& a, const Pit& b) {
    return a.elevation != b.elevation ? a.elevation < b.elevation : a.index < b.index;
  });
  if (!pits.empty()) s.cells.resize(static_cast<std::size_t>(cells));
  for (const Pit& candidate : pits) {
    const std::int32_t pit = candidate.index;
    if (s.cells[static_cast<std::size_t>(pit)].state != kUnknown || HasLowerNeighbour(grid, steps, pit)) continue;
    ++summary.pits;
    const float level = grid.elevation[static_cast<std::size_t>(pit)];
    const std::int64_t exit = SearchExit(s, pit);
    std::uint8_t outcome = kGivenUp;
    if (exit >= 0) {
      summary.loweredCells += CarveChannel(s, exit, pit, level);
      ++summary.breached;
      outcome = kDrains;
    }
    for (std::int32_t cell : s.free) s.cells[static_cast<std::size_t>(cell)].state = outcome;
    ResetSearch(s);
  }
  EndStage(progress, std::to_string(summary.breached) + " of " + std::to_string(summary.pits) +
                         " pits breached, " + std::to_string(summary.loweredCells) + " cells lowered");
  return summary;
}

}  // namespace runoff
