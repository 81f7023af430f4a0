// The cell of a finished run that a tool's command line names: the simulated cell
// with the largest flow accumulation (of all rivers or of one), a column and row,
// or the cell holding a longitude and latitude (degrees) over the study area.
// Columns count from 1 at the west, rows from 1 at the south.
#pragma once

#include <string>

#include "upstream_basin.h"

namespace runoff {

enum class CellPick { Largest, Cell, LonLat, River };

struct CellRequest {
  CellPick pick = CellPick::Largest;
  int column = 0;  // --cell: from 1 at the west
  int row = 0;     //         from 1 at the south
  double longitude = 0;  // --lonlat, degrees
  double latitude = 0;
  double areaKm2 = 0;  // --gauge-area after --lonlat: the upstream area to snap to; 0: none
  int river = 0;  // --river
};

// The cell a request names; stops when it lies outside the study area or names no
// simulated cell (--river, the default).
GaugeCell ResolveCell(const BasinModel& model, const CellRequest& request);

// The cell holding a point (degrees); false when it lies outside the study area.
bool CellHoldingPoint(const RunParameters& parameters, double longitude, double latitude,
                      GaugeCell& cell);
// "longitude W to E, latitude S to N" of the study area.
std::string StudyAreaBounds(const RunParameters& parameters);

// "COLUMN,ROW".
std::string CellLabel(const GaugeCell& gauge);

}  // namespace runoff
