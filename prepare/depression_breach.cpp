#include "depression_breach.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "d8_codes.h"
#include "depression_fill.h"

namespace {

constexpr std::uint8_t kUnknown = 0;
constexpr std::uint8_t kDrains = 1;    // a path of non-rising elevation leads to an outlet
constexpr std::uint8_t kGivenUp = 2;   // left to the filling

struct SearchEntry {
  double cost;
  std::int32_t index;
};

struct CheaperFirst {
  bool operator()(const SearchEntry& a, const SearchEntry& b) const {
    if (a.cost != b.cost) return a.cost > b.cost;
    return a.index > b.index;
  }
};

bool HasLowerNeighbour(const TerrainGrid& grid, std::int64_t index) {
  const int row = static_cast<int>(index / grid.columns);
  const int column = static_cast<int>(index % grid.columns);
  const float z = grid.elevation[static_cast<std::size_t>(index)];
  for (int code = 1; code <= 8; ++code) {
    const std::int64_t n = NeighbourIndex(row, column, code, grid.rows, grid.columns);
    if (n >= 0 && grid.hasData[static_cast<std::size_t>(n)] &&
        grid.elevation[static_cast<std::size_t>(n)] < z) {
      return true;
    }
  }
  return false;
}

// Raises every single-cell pit to its lowest neighbour.
std::int64_t RaiseSingleCellPits(TerrainGrid& grid) {
  std::int64_t raised = 0;
  const std::int64_t cells = CellCount(grid);
  for (std::int64_t index = 0; index < cells; ++index) {
    const std::size_t at = static_cast<std::size_t>(index);
    if (!grid.hasData[at] || IsFloodSeed(grid, index)) continue;
    const int row = static_cast<int>(index / grid.columns);
    const int column = static_cast<int>(index % grid.columns);
    float lowest = std::numeric_limits<float>::infinity();
    for (int code = 1; code <= 8; ++code) {
      lowest = std::min(lowest, grid.elevation[static_cast<std::size_t>(
                                    NeighbourIndex(row, column, code, grid.rows, grid.columns))]);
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
  int maxLength;
  std::vector<std::uint8_t> state;
  std::vector<double> cost;
  std::vector<std::int32_t> length;
  std::vector<std::uint8_t> back;  // code of the step back toward the pit
  std::vector<std::int32_t> touched;
  std::vector<std::int32_t> free;  // cells of the pit's level reached at no cost
  std::vector<SearchEntry> open;   // the search's heap, kept for the next search
};

bool IsExit(const Searches& s, std::int64_t index, float level) {
  const std::size_t at = static_cast<std::size_t>(index);
  const float z = s.grid.elevation[at];
  return z < level || IsFloodSeed(s.grid, index) || (s.state[at] == kDrains && z <= level);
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
    s.state[at] = kDrains;
    const int code = s.back[at];
    cell = NeighbourIndex(static_cast<int>(cell / s.grid.columns), static_cast<int>(cell % s.grid.columns),
                          code, s.grid.rows, s.grid.columns);
  }
  return lowered;
}

// One least-cost search from pit; returns the exit found, or -1.
std::int64_t SearchExit(Searches& s, std::int64_t pit) {
  const TerrainGrid& grid = s.grid;
  const float level = grid.elevation[static_cast<std::size_t>(pit)];
  std::vector<SearchEntry>& open = s.open;
  open.clear();
  s.cost[static_cast<std::size_t>(pit)] = 0.0;
  s.length[static_cast<std::size_t>(pit)] = 0;
  s.touched.push_back(static_cast<std::int32_t>(pit));
  open.push_back({0.0, static_cast<std::int32_t>(pit)});
  while (!open.empty()) {
    std::pop_heap(open.begin(), open.end(), CheaperFirst{});
    const SearchEntry entry = open.back();
    open.pop_back();
    const std::size_t at = static_cast<std::size_t>(entry.index);
    if (entry.cost > s.cost[at]) continue;
    if (entry.index != pit && IsExit(s, entry.index, level)) return entry.index;
    if (entry.cost == 0.0) s.free.push_back(entry.index);
    if (s.length[at] >= s.maxLength) continue;
    const int row = entry.index / grid.columns;
    const int column = entry.index % grid.columns;
    for (int code = 1; code <= 8; ++code) {
      const std::int64_t n = NeighbourIndex(row, column, code, grid.rows, grid.columns);
      if (n < 0) continue;
      const std::size_t nat = static_cast<std::size_t>(n);
      if (!grid.hasData[nat]) continue;
      const double step = std::max(0.0, static_cast<double>(grid.elevation[nat]) - level);
      const double total = entry.cost + step;
      if (total < s.cost[nat]) {
        if (s.cost[nat] == std::numeric_limits<double>::infinity()) s.touched.push_back(static_cast<std::int32_t>(n));
        s.cost[nat] = total;
        s.length[nat] = s.length[at] + 1;
        s.back[nat] = static_cast<std::uint8_t>((code + 3) % 8 + 1);  // the opposite code
        open.push_back({total, static_cast<std::int32_t>(n)});
        std::push_heap(open.begin(), open.end(), CheaperFirst{});
      }
    }
  }
  return -1;
}

void ResetSearch(Searches& s) {
  for (std::int32_t cell : s.touched) s.cost[static_cast<std::size_t>(cell)] = std::numeric_limits<double>::infinity();
  s.touched.clear();
  s.free.clear();
}

}  // namespace

BreachSummary BreachDepressions(TerrainGrid& grid, int maxLength, Progress* progress) {
  BreachSummary summary;
  summary.singleCellPits = RaiseSingleCellPits(grid);
  const std::int64_t cells = CellCount(grid);
  std::vector<std::int32_t> pits;
  for (std::int64_t index = 0; index < cells; ++index) {
    if (grid.hasData[static_cast<std::size_t>(index)] && !IsFloodSeed(grid, index) &&
        !HasLowerNeighbour(grid, index)) {
      pits.push_back(static_cast<std::int32_t>(index));
    }
  }
  std::sort(pits.begin(), pits.end(), [&](std::int32_t a, std::int32_t b) {
    const float za = grid.elevation[static_cast<std::size_t>(a)];
    const float zb = grid.elevation[static_cast<std::size_t>(b)];
    return za != zb ? za < zb : a < b;
  });
  BeginStage(progress, "Breaching depressions", static_cast<std::int64_t>(pits.size()));
  Searches s{grid, maxLength, {}, {}, {}, {}, {}, {}, {}};
  if (!pits.empty()) {
    s.state.assign(static_cast<std::size_t>(cells), kUnknown);
    s.cost.assign(static_cast<std::size_t>(cells), std::numeric_limits<double>::infinity());
    s.length.assign(static_cast<std::size_t>(cells), 0);
    s.back.assign(static_cast<std::size_t>(cells), 0);
  }
  std::int64_t done = 0;
  for (std::int32_t pit : pits) {
    Advance(progress, ++done);
    if (s.state[static_cast<std::size_t>(pit)] != kUnknown || HasLowerNeighbour(grid, pit)) continue;
    ++summary.pits;
    const float level = grid.elevation[static_cast<std::size_t>(pit)];
    const std::int64_t exit = SearchExit(s, pit);
    std::uint8_t outcome = kGivenUp;
    if (exit >= 0) {
      summary.loweredCells += CarveChannel(s, exit, pit, level);
      ++summary.breached;
      outcome = kDrains;
    }
    for (std::int32_t cell : s.free) s.state[static_cast<std::size_t>(cell)] = outcome;
    ResetSearch(s);
  }
  EndStage(progress, std::to_string(summary.breached) + " of " + std::to_string(summary.pits) +
                         " pits breached, " + std::to_string(summary.loweredCells) + " cells lowered");
  return summary;
}
