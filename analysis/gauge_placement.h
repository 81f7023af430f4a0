// A gauge placed by its position: a station's position seldom falls on the simulated
// river cell that carries its flow, so the cell is chosen among the simulated cells
// within a few cells of the position (a square of 2 x search + 1 cells), by the rule
// of cell_snap.h (ties to the nearer cell, then to the first north to south, west to
// east). A record's station goes to the cell whose upstream area (upstream_basin.h)
// is closest to its stated catchment area; a --lonlat to the cell with the largest
// flow accumulation, or with --gauge-area to the cell whose upstream area is closest
// to the one given. Areas in km2.
#pragma once

#include <cstdint>
#include <string>

#include "cell_lookup.h"
#include "gauge_record.h"
#include "upstream_basin.h"

namespace runoff {

inline constexpr int kDefaultGaugeSearch = 3;        // cells
inline constexpr double kGaugeAreaTolerance = 50;    // percent of the stated area
// A --lonlat snapped onto a cell draining fewer cells is most likely still on a
// hillslope: it is warned about.
inline constexpr std::int32_t kFewDrainedCells = 10;

struct GaugePlacement {
  GaugeCell cell;
  double areaKm2 = 0;                // upstream area of the cell
  double areaDifferencePercent = 0;  // 100 x (cell - stated) / stated
  int distanceCells = 0;             // from the cell holding the position
  GaugeCell holding;                 // the cell holding the position
  std::int32_t drainedCells = 0;     // the cell's flow accumulation
};

// "GRDC 6335020 REES (RHINE RIVER)" or as much of it as the record names.
std::string StationText(const GaugeRecord& record);

// "GRDC 6731100 ... at 49.8325 N, 6.0821 E, stated area 356 km2: the cell's 360.5
// km2 (+1.3 %)", and ", found by its area N cells from the station's cell" when
// placed by it.
std::string PlacementText(const GaugeRecord& record, const GaugePlacement& placement, bool placed);

// The upstream area of a cell in km2 (0 for a cell that is not simulated).
double UpstreamAreaKm2(const BasinModel& model, const GaugeCell& cell);

// Stops, naming the station, when the record gives no position or area, the
// position lies outside the study area, or no simulated cell within search cells
// has an upstream area within kGaugeAreaTolerance of the stated one.
GaugePlacement PlaceGauge(const BasinModel& model, const GaugeRecord& record, int search);

// A --lonlat request (request.areaKm2 > 0: with --gauge-area) moved onto its river
// within search cells. Stops when the point lies outside the study area, no
// simulated cell lies within search cells, or (with an area) none has an upstream
// area within kGaugeAreaTolerance of it.
GaugePlacement SnapLonLat(const BasinModel& model, const CellRequest& request, int search);
// "--lonlat 6.16,49.868: cell 64,52 (1 cell from 63,52, which holds the point),
// draining 2214 cells, 1742.3 km2 upstream", the largest accumulation or the area
// given named.
std::string SnapNote(const CellRequest& request, const GaugePlacement& placement);
// The warning for a cell draining fewer than kFewDrainedCells cells; empty when it
// drains more.
std::string FewCellsWarning(const CellRequest& request, const GaugePlacement& placement);

}  // namespace runoff
