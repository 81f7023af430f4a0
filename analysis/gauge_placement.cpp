/*
 * Moves a gauge from its stated position onto a simulated cell nearby and words the outcome for
 * the user. PlaceGauge (for a record's station) and SnapLonLat (for a point on the command line)
 * first find the cell holding the position, then have SnapAround score the cells around it and
 * fill a GaugePlacement. SnapAround accepts the best cell however poor its area, so both callers
 * apply the tolerance themselves. The text functions work from the finished placement alone and
 * need no model.
 */
#include "gauge_placement.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "cell_snap.h"
#include "model_geometry.h"
#include "number_text.h"
#include "stop.h"

namespace runoff {

// Empty parts are skipped together with their blanks or brackets, so a record that names nothing
// gives just the word for its format.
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

std::string PlacementText(const GaugeRecord& record, const GaugePlacement& placement, bool placed) {
  const GaugeStation& s = record.station;
  std::string text = StationText(record);
  if (s.hasPosition) text += " at " + General(s.latitude) + " N, " + General(s.longitude) + " E";
  // Fixed brings the minus sign of a negative difference, so only the plus is added by hand: a
  // stated 400 km2 against a cell's 380 km2 reads -5.0 %.
  const double difference = placement.areaDifferencePercent;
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
  const GridCell& gauge = CellAt(model, cell);
  if (!IsSimulated(gauge, model.rivers)) return 0;
  // Cells are marked by their index in grid.cells, taken from the pointer difference; this holds
  // only while every link points into that same vector.
  std::vector<bool> seen(grid.cells.size(), false);
  std::vector<const GridCell*> pending{&gauge};
  seen[std::size_t(&gauge - grid.cells.data())] = true;
  double area = 0;
  while (!pending.empty()) {
    const GridCell* at = pending.back();
    pending.pop_back();
    area += kCellLengthMetres * double(at->width);
    for (const GridCell* up : at->upstream) {
      // The upstream links are filled from the front, so the first null ends the list.
      if (up == nullptr) break;
      const std::size_t index = std::size_t(up - grid.cells.data());
      // A neighbour counts only if its own downstream link leads back to this cell. Without that
      // test, area that drains elsewhere would be added.
      if (seen[index] || up->downstream != at || !IsSimulated(*up, model.rivers)) continue;
      // Marked when pushed rather than when popped, so no cell can wait on the stack twice and be
      // summed twice.
      seen[index] = true;
      pending.push_back(up);
    }
  }
  // Square metres to km2.
  return area / 1e6;
}

namespace {

// The simulated cell within search cells of centre whose upstream area is closest to
// areaKm2 (> 0), or that has the largest flow accumulation; false when there is none.
bool SnapAround(const BasinModel& model, const GaugeCell& centre, int search, double areaKm2,
                GaugePlacement& placement) {
  const CellGrid& grid = model.grid;
  // A GridSpot counts from 0 with row 0 in the north, a GaugeCell from 1 with row 1 in the south.
  // On a grid of 100 rows, spot row 0 is cell row 100 and spot row 99 is cell row 1.
  const auto cellOf = [&](const GridSpot& spot) { return GaugeCell{spot.column + 1, grid.rows - spot.row}; };
  const SnapScore score = [&](const GridSpot& spot) {
    const GridCell& cell = CellAt(model, cellOf(spot));
    // NaN marks a spot that may not be chosen; a number, however low, would let it compete.
    if (!IsSimulated(cell, model.rivers)) return std::nan("");
    // The highest score wins, so the distance between the areas is negated: for 356 km2 asked, a
    // cell of 360.5 scores -4.5 and beats one of 340 at -16. This walks the basin of every
    // simulated cell scored, while the flow accumulation is simply read.
    return areaKm2 > 0 ? -std::fabs(UpstreamAreaKm2(model, cellOf(spot)) - areaKm2)
                       : double(cell.flowAccumulation);
  };
  GridSpot best;
  // The inverse of cellOf: with 100 rows, cell 63,52 becomes row 48, column 62.
  const GridSpot from{grid.rows - centre.row, centre.column - 1};
  if (!SnapToBestCell(from, search, SnapBounds{0, grid.rows - 1, 0, grid.columns - 1}, score, best)) {
    return false;
  }
  placement.cell = cellOf(best);
  placement.holding = centre;
  placement.areaKm2 = UpstreamAreaKm2(model, placement.cell);
  placement.drainedCells = CellAt(model, placement.cell).flowAccumulation;
  // The larger of the two offsets, which matches the square that is searched: 3 columns and 2 rows
  // away is a distance of 3.
  placement.distanceCells = std::max(std::abs(placement.cell.column - centre.column),
                                     std::abs(placement.cell.row - centre.row));
  // Without a stated area there is nothing to divide by, and the difference stays 0.
  if (areaKm2 > 0) placement.areaDifferencePercent = 100 * (placement.areaKm2 - areaKm2) / areaKm2;
  return true;
}

}  // namespace

// Each check relies on the one before: the position is needed to find the centre cell, and the
// area to score the cells around it.
GaugePlacement PlaceGauge(const BasinModel& model, const GaugeRecord& record, int search) {
  const GaugeStation& station = record.station;
  const std::string name = record.label + ": " + StationText(record);
  if (!station.hasPosition) {
    Stop(name + " gives no position; --cell, --lonlat or --river places the gauge.");
  }
  const std::string where =
      " at " + General(station.latitude) + " N, " + General(station.longitude) + " E";
  // Also true for NaN, the value of an area that was not stated.
  if (!(station.areaKm2 > 0)) {
    Stop(name + where + " states no catchment area; --cell, --lonlat or --river places the gauge.");
  }
  GaugeCell centre;
  if (!CellHoldingPoint(model.parameters, station.longitude, station.latitude, centre)) {
    Stop(name + where + " lies outside the study area (" + StudyAreaBounds(model.parameters) + ").");
  }
  GaugePlacement best;
  const std::string around = " within " + std::to_string(search) + " cells of cell " +
                             CellLabel(centre) + where;
  if (!SnapAround(model, centre, search, station.areaKm2, best)) {
    Stop(name + ": no simulated cell" + around + ".");
  }
  // Testing the closest cell is enough, since all are measured against the same stated area: if it
  // fails, so do the others. At 50 %, a stated 400 km2 accepts 200 to 600 km2.
  if (!(std::fabs(best.areaDifferencePercent) <= kGaugeAreaTolerance)) {
    Stop(name + ": no simulated cell" + around + " has an upstream area within " +
         General(kGaugeAreaTolerance) + " % of the stated " + General(station.areaKm2) +
         " km2 (the closest, cell " + CellLabel(best.cell) + ", has " + General(best.areaKm2) +
         " km2).");
  }
  return best;
}

// ResolveCell itself stops for a point outside the study area, so centre is valid from here on.
GaugePlacement SnapLonLat(const BasinModel& model, const CellRequest& request, int search) {
  const GaugeCell centre = ResolveCell(model, request);
  const std::string name = "--lonlat " + General(request.longitude) + "," + General(request.latitude);
  const std::string around =
      " within " + std::to_string(search) + " cells of cell " + CellLabel(centre) + " (which holds the point)";
  GaugePlacement best;
  if (!SnapAround(model, centre, search, request.areaKm2, best)) {
    Stop(name + ": no simulated cell" + around + " (--gauge-search widens the search).");
  }
  // The tolerance applies only when an area was given; otherwise any simulated cell is accepted,
  // and FewCellsWarning covers the doubtful ones.
  if (request.areaKm2 > 0 && !(std::fabs(best.areaDifferencePercent) <= kGaugeAreaTolerance)) {
    Stop(name + " --gauge-area " + General(request.areaKm2) + ": no simulated cell" + around +
         " has an upstream area within " + General(kGaugeAreaTolerance) +
         " % of it (the closest, cell " + CellLabel(best.cell) + ", has " + Fixed(best.areaKm2, 1) +
         " km2).");
  }
  return best;
}

std::string SnapNote(const CellRequest& request, const GaugePlacement& placement) {
  const int cells = placement.distanceCells;
  std::string text = "--lonlat " + General(request.longitude) + "," + General(request.latitude) +
                     ": cell " + CellLabel(placement.cell) + " (";
  text += cells == 0 ? "the cell holding the point"
                     : std::to_string(cells) + (cells == 1 ? " cell" : " cells") + " from " +
                           CellLabel(placement.holding) + ", which holds the point";
  // Must test the same condition as SnapAround's score, or the note would name the wrong rule.
  text += request.areaKm2 > 0 ? ", the upstream area nearest " + General(request.areaKm2) + " km2"
                              : ", the largest flow accumulation near it";
  const std::int32_t drained = placement.drainedCells;
  text += "), draining " + std::to_string(drained) + (drained == 1 ? " cell, " : " cells, ") +
          Fixed(placement.areaKm2, 1) + " km2 upstream";
  return text;
}

std::string FewCellsWarning(const CellRequest& request, const GaugePlacement& placement) {
  // Exactly 10 drained cells give no warning, 9 do. The empty text tells the caller there is
  // nothing to print.
  if (placement.drainedCells >= kFewDrainedCells) return "";
  return "--lonlat " + General(request.longitude) + "," + General(request.latitude) + ": cell " +
         CellLabel(placement.cell) + " drains only " + std::to_string(placement.drainedCells) +
         (placement.drainedCells == 1 ? " cell" : " cells") +
         ", likely a hillslope rather than the river; --gauge-search or --gauge-area finds the "
         "river's cell.";
}

}  // namespace runoff
