/*
 * Rebuilds the simulator's grid for a finished run, finds the cells that drain through a gauge and
 * adds up the rain on them by area. LoadBasinModel comes first, and LoadBasinRain must run before
 * RainOnBasin. FindUpstreamBasin stores rain point links in the model's cells and returns pointers
 * into the model's rain grid, so the model must outlive the basin.
 */
#include "upstream_basin.h"


#include "model_geometry.h"
#include "rain_blocks.h"
#include "raster_file.h"
#include "river_list_file.h"

namespace runoff {

namespace {

std::size_t IndexOf(const CellGrid& grid, const GridCell* cell) {
  // Holds only for a pointer into this grid's own cells; the downstream links are turned into
  // indices this way.
  return static_cast<std::size_t>(cell - grid.cells.data());
}

}  // namespace

BasinModel LoadBasinModel(const FinishedRun& run) {
  BasinModel model;
  model.parameters = run.parameters;
  const std::string topo = InRunFolder(run.runFolder, kTopoFolder);
  model.rivers = ReadRiverList(topo + kRiverListFile, EngineLog{});  // the console is the report's
  model.grid = CreateCellGrid(model.parameters.areaRows, model.parameters.areaColumns);
  model.rainGrid = CreateRainGrid(model.parameters);
  LoadElevation(model.grid, model.parameters, topo + kElevationRaster);
  LoadFlowNetwork(model.grid, topo);
  BuildUpstreamLists(model.grid);
  return model;
}

void LoadBasinRain(BasinModel& model, const std::string& runFolder) {
  // A later call returns here whatever folder it names, so a model keeps the rain it read first.
  if (model.rainRead) return;
  ReadRainFile(model.rainGrid, model.parameters.durationDays, {RunRainFile(runFolder), {}}, EngineLog{});
  model.rainRead = true;
}

bool IsSimulated(const GridCell& cell, const RiverList& rivers) {
  return cell.flowAccumulation > 0 && IsSelected(cell, rivers);
}

const GridCell& CellAt(const BasinModel& model, const GaugeCell& gauge) {
  // Gauge rows count from the south, grid rows from the north: in a grid of 100 rows, gauge row 1
  // is grid row 99 and gauge row 100 is grid row 0.
  return model.grid.At(model.grid.rows - gauge.row, gauge.column - 1);
}

bool LargestSimulatedCell(const BasinModel& model, int river, GaugeCell& gauge) {
  const CellGrid& grid = model.grid;
  const GridCell* best = nullptr;
  for (const GridCell& cell : grid.cells) {
    if (!IsSimulated(cell, model.rivers) || (river >= 0 && cell.riverNumber != river)) continue;
    if (best == nullptr || cell.flowAccumulation > best->flowAccumulation) best = &cell;
  }
  if (best == nullptr) return false;
  const std::size_t index = IndexOf(grid, best);
  // The inverse of CellAt: with 100 rows of 50 columns, index 4950 gives column 0 + 1 = 1 and row
  // 100 - 99 = 1, the south-west corner.
  gauge.column = static_cast<int>(index % std::size_t(grid.columns)) + 1;
  gauge.row = grid.rows - static_cast<int>(index / std::size_t(grid.columns));
  return true;
}

std::vector<bool> DrainsThrough(const BasinModel& model, const GaugeCell& gauge) {
  const CellGrid& grid = model.grid;
  enum : std::uint8_t { kUnknown, kReaches, kMisses, kOnPath };
  std::vector<std::uint8_t> state(grid.cells.size(), kUnknown);
  const std::size_t target = IndexOf(grid, &CellAt(model, gauge));
  std::vector<std::size_t> path;
  // Each chain is walked once: the cells on it learn the answer of its end.
  for (std::size_t start = 0; start < grid.cells.size(); ++start) {
    if (state[start] != kUnknown) continue;
    path.clear();
    // Stands unless the walk meets the gauge or a cell already known to reach it, so a chain that
    // ends, loops or breaks off counts as a miss.
    std::uint8_t answer = kMisses;
    for (std::size_t at = start;;) {
      const GridCell& cell = grid.cells[at];
      if (state[at] == kReaches || state[at] == kMisses) {
        answer = state[at];
        break;
      }
      // This comes before the comparison with the gauge, so a gauge that is not simulated gets no
      // cells, not even itself. The cell of a gap is not put on the path and stays unknown.
      if (state[at] == kOnPath || !IsSimulated(cell, model.rivers)) break;  // a loop, or a gap
      if (at == target) {
        answer = kReaches;
        path.push_back(at);
        break;
      }
      state[at] = kOnPath;
      path.push_back(at);
      if (cell.downstream == nullptr) break;
      at = IndexOf(grid, cell.downstream);
    }
    // Leaves no cell marked as on the path, so that mark always means a loop within the current
    // walk. If A drains to B and B to the gauge, the walk from A settles all three, and a later
    // one from C into B stops at B.
    for (std::size_t at : path) state[at] = answer;
  }
  std::vector<bool> drains(grid.cells.size());
  for (std::size_t at = 0; at < grid.cells.size(); ++at) drains[at] = state[at] == kReaches;
  return drains;
}

UpstreamBasin FindUpstreamBasin(BasinModel& model, const GaugeCell& gauge) {
  CellGrid& grid = model.grid;
  const std::vector<bool> drains = DrainsThrough(model, gauge);
  UpstreamBasin basin;
  std::vector<double> areaOfPoint(model.rainGrid.points.size(), 0.0);
  for (std::size_t at = 0; at < grid.cells.size(); ++at) {
    if (!drains[at]) continue;
    GridCell& cell = grid.cells[at];
    const double area = kCellLengthMetres * double(cell.width);
    ++basin.cells;
    basin.areaSquareMetres += area;
    // Links found for an earlier gauge are kept, so only cells without one are searched. A cell
    // that still has none counts in the basin's area but brings no rain, which lowers the mean.
    if (cell.rainPoint == nullptr) FindNearestRainPoint(cell, model.rainGrid);
    if (cell.rainPoint != nullptr) {
      areaOfPoint[static_cast<std::size_t>(cell.rainPoint - model.rainGrid.points.data())] += area;
    }
  }
  for (std::size_t p = 0; p < areaOfPoint.size(); ++p) {
    // Points that feed no cell are skipped in both lists, which must stay the same length because
    // RainOnBasin reads them by one index.
    if (areaOfPoint[p] == 0) continue;
    basin.points.push_back(&model.rainGrid.points[p]);
    basin.pointAreas.push_back(areaOfPoint[p]);
  }
  return basin;
}

BasinRain RainOnBasin(const BasinModel& model, const UpstreamBasin& basin) {
  const std::int64_t hours = std::int64_t{model.parameters.durationDays} * 24;
  BasinRain rain;
  rain.meanRain.assign(static_cast<std::size_t>(hours), 0.0);
  for (std::int64_t k = 0; k < hours; ++k) {
    double cubicMetres = 0;  // this hour's rain: mm/h over one hour, times the area fed
    for (std::size_t p = 0; p < basin.points.size(); ++p) {
      // k counts from 0, while Rain takes days from 1 and hours from 0: k = 25 is day 2, hour 1.
      const float value = basin.points[p]->Rain(static_cast<int>(k / 24 + 1), static_cast<int>(k % 24));
      // The factor turns millimetres into metres: 2 mm on 1000000 m2 is 2000 m3.
      cubicMetres += double(value) * 0.001 * basin.pointAreas[p];
    }
    rain.cubicMetres += cubicMetres;
    // An empty basin keeps its means at 0 instead of dividing by zero. Otherwise the volume goes
    // back to a depth: 2000 m3 over 1000000 m2 is 2 mm.
    if (basin.areaSquareMetres > 0) {
      rain.meanRain[static_cast<std::size_t>(k)] = cubicMetres / basin.areaSquareMetres * 1000;
    }
  }
  return rain;
}

}  // namespace runoff
