/*
 * Chooses the grid cell that stands for a gauging station and words the result for messages.
 * PlaceGauge finds the cell holding the station, scans the square around it, and has
 * UpstreamAreaKm2 measure each simulated candidate against the stated area. Station data are
 * checked before the scan, and the best match is checked against the tolerance after it.
 */
#include "gauge_placement.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "cell_lookup.h"
#include "model_geometry.h"
#include "number_text.h"
#include "stop.h"

namespace runoff {

std::string StationText(const GaugeRecord& record) {
  const GaugeStation& s = record.station;
  std::string text = record.format == GaugeFormat::Grdc   ? "GRDC"
                     : record.format == GaugeFormat::Usgs ? "USGS"
                                                          : "station";
  if (!s.number.empty()) text += " " + s.number;
  if (!s.name.empty()) text += " " + s.name;
  if (!s.river.empty()) text += " (" + s.river + ")";
  return text;
}

// With placed set, the text adds how far the area search moved the gauge; distance 0 gets its own
// wording, and 1 the singular.
std::string PlacementText(const GaugeRecord& record, const GaugePlacement& placement, bool placed) {
  const GaugeStation& s = record.station;
  std::string text = StationText(record);
  if (s.hasPosition) text += " at " + General(s.latitude) + " N, " + General(s.longitude) + " E";
  const double difference = placement.areaDifferencePercent;
  // Only the plus sign is added by hand, so that a cell larger than stated is marked as clearly as
  // a smaller one.
  text += ", stated area " + General(s.areaKm2) + " km2: the cell's " + Fixed(placement.areaKm2, 1) +
          " km2 (" + (difference >= 0 ? "+" : "") + Fixed(difference, 1) + " %)";
  if (placed) {
    const int cells = placement.distanceCells;
    text += cells == 0 ? ", found by its area in the station's cell"
                       : ", found by its area " + std::to_string(cells) +
                             (cells == 1 ? " cell" : " cells") + " from the station's cell";
  }
  return text;
}

double UpstreamAreaKm2(const BasinModel& model, const GaugeCell& cell) {
  // Up the upstream links from the cell over simulated cells: the cells that drain
  // through it, as DrainsThrough finds them, in time of the basin's size rather than
  // the grid's (a station is placed among 49 cells of a grid of millions).
  const CellGrid& grid = model.grid;
  // This must stay a reference into grid.cells: the index into seen is the pointer's distance from
  // the start of that array, which a copy would break.
  const GridCell& gauge = CellAt(model, cell);
  if (!IsSimulated(gauge, model.rivers)) return 0;
  std::vector<bool> seen(grid.cells.size(), false);
  std::vector<const GridCell*> pending{&gauge};
  seen[std::size_t(&gauge - grid.cells.data())] = true;
  double area = 0;
  while (!pending.empty()) {
    const GridCell* at = pending.back();
    pending.pop_back();
    // Length times width is in square metres, and the return divides by 1e6: a cell of 1000 m by
    // 500 m would add 0.5 km2.
    area += kCellLengthMetres * double(at->width);
    for (const GridCell* up : at->upstream) {
      // The links are filled from the front, so the first null ends the list.
      if (up == nullptr) break;
      const std::size_t index = std::size_t(up - grid.cells.data());
      // A neighbour counts only if its own downstream link leads back to this cell. The seen flag
      // keeps a cell from being added twice and guarantees that the walk ends.
      if (seen[index] || up->downstream != at || !IsSimulated(*up, model.rivers)) continue;
      seen[index] = true;
      pending.push_back(up);
    }
  }
  return area / 1e6;
}

GaugePlacement PlaceGauge(const BasinModel& model, const GaugeRecord& record, int search) {
  const GaugeStation& station = record.station;
  const std::string name = record.label + ": " + StationText(record);
  if (!station.hasPosition) {
    Stop(name + " gives no position; --cell, --lonlat or --river places the gauge.");
  }
  const std::string where =
      " at " + General(station.latitude) + " N, " + General(station.longitude) + " E";
  // Negated so that NaN, which marks an area not stated, stops here along with 0 and negative
  // values. The percentage below divides by this area.
  if (!(station.areaKm2 > 0)) {
    Stop(name + where + " states no catchment area; --cell, --lonlat or --river places the gauge.");
  }
  GaugeCell centre;
  if (!CellHoldingPoint(model.parameters, station.longitude, station.latitude, centre)) {
    Stop(name + where + " lies outside the study area (" + StudyAreaBounds(model.parameters) + ").");
  }
  const RunParameters& p = model.parameters;
  bool found = false;
  GaugePlacement best;
  double bestGap = 0;
  // North to south, west to east, as the grid is stored.
  for (int row = std::min(centre.row + search, p.areaRows); row >= std::max(centre.row - search, 1); --row) {
    for (int column = std::max(centre.column - search, 1);
         column <= std::min(centre.column + search, p.areaColumns); ++column) {
      const GaugeCell cell{column, row};
      if (!IsSimulated(CellAt(model, cell), model.rivers)) continue;
      const double area = UpstreamAreaKm2(model, cell);
      const double gap = std::fabs(area - station.areaKm2);
      // The larger of the two offsets, so a diagonal neighbour is at distance 1 and no candidate
      // exceeds search.
      const int distance = std::max(std::abs(column - centre.column), std::abs(row - centre.row));
      // With 100 km2 stated, cells of 90 and 110 tie at a gap of 10 and the nearer one wins. A
      // full tie keeps the cell visited first, so the loop order is part of the result.
      if (!found || gap < bestGap || (gap == bestGap && distance < best.distanceCells)) {
        found = true;
        bestGap = gap;
        best.cell = cell;
        best.areaKm2 = area;
        best.distanceCells = distance;
      }
    }
  }
  const std::string around = " within " + std::to_string(search) + " cells of cell " +
                             CellLabel(centre) + where;
  if (!found) Stop(name + ": no simulated cell" + around + ".");
  best.areaDifferencePercent = 100 * (best.areaKm2 - station.areaKm2) / station.areaKm2;
  // The limit is inclusive: a stated 200 km2 accepts 100 to 300. A NaN difference would fail the
  // test and stop as well.
  if (!(std::fabs(best.areaDifferencePercent) <= kGaugeAreaTolerance)) {
    Stop(name + ": no simulated cell" + around + " has an upstream area within " +
         General(kGaugeAreaTolerance) + " % of the stated " + General(station.areaKm2) +
         " km2 (the closest, cell " + CellLabel(best.cell) + ", has " + General(best.areaKm2) +
         " km2).");
  }
  return best;
}

}  // namespace runoff
