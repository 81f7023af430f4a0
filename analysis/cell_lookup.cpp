/*
 * Turns a request for a cell into a column and row counted from 1. ResolveCell branches on the
 * kind of request: it searches the model, checks a given column and row, or converts a point
 * through CellHoldingPoint. Each failure stops with a message that names the option, and for a
 * point also the bounds of the area.
 */
#include "cell_lookup.h"

#include "model_geometry.h"
#include "number_text.h"
#include "stop.h"

namespace runoff {

std::string CellLabel(const GaugeCell& gauge) {
  return std::to_string(gauge.column) + "," + std::to_string(gauge.row);
}

bool CellHoldingPoint(const RunParameters& p, double longitude, double latitude, GaugeCell& cell) {
  int column = 0, row = 0;
  if (!CellOfPoint(p.areaSouthWestLongitude, p.areaSouthWestLatitude, p.areaColumns, p.areaRows,
                   longitude, latitude, column, row)) {
    return false;
  }
  // CellOfPoint counts from 0 and GaugeCell from 1, so 0,0 becomes cell 1,1. The output is written
  // only on success.
  cell = {column + 1, row + 1};
  return true;
}

std::string StudyAreaBounds(const RunParameters& p) {
  const double west = p.areaSouthWestLongitude, south = p.areaSouthWestLatitude;
  return "longitude " + General(west) + " to " + General(west + p.areaColumns / kCellsPerDegree) +
         ", latitude " + General(south) + " to " + General(south + p.areaRows / kCellsPerDegree);
}

GaugeCell ResolveCell(const BasinModel& model, const CellRequest& request) {
  const RunParameters& p = model.parameters;
  GaugeCell gauge;
  switch (request.pick) {
    case CellPick::Largest:
      // River -1 asks for the largest cell over all rivers.
      if (!LargestSimulatedCell(model, -1, gauge)) Stop("the run has no simulated cell.");
      return gauge;
    case CellPick::River:
      if (!LargestSimulatedCell(model, request.river, gauge)) {
        Stop("--river " + std::to_string(request.river) + ": the river has no simulated cell.");
      }
      return gauge;
    case CellPick::Cell:
      gauge = {request.column, request.row};
      // Both ends are inclusive. Only the range is tested, so the cell returned may be one that is
      // not simulated.
      if (gauge.column < 1 || gauge.column > p.areaColumns || gauge.row < 1 ||
          gauge.row > p.areaRows) {
        Stop("--cell " + CellLabel(gauge) + ": outside the study area of " +
             std::to_string(p.areaColumns) + " columns and " + std::to_string(p.areaRows) +
             " rows.");
      }
      return gauge;
    case CellPick::LonLat:
      if (!CellHoldingPoint(p, request.longitude, request.latitude, gauge)) {
        Stop("--lonlat " + General(request.longitude) + "," + General(request.latitude) +
             ": outside the study area (" + StudyAreaBounds(p) + ").");
      }
      return gauge;
  }
  return gauge;
}

}  // namespace runoff
