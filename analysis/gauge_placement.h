// A gauge placed by its station: a station's position seldom falls on the simulated
// river cell that carries its flow, so the cell is chosen among the simulated cells
// within a few cells of the position (a square of 2 x search + 1 cells) as the one
// whose upstream area (upstream_basin.h) is closest to the station's stated
// catchment area. Ties go to the nearer cell, then to the first north to south,
// west to east. Areas in km2.
#pragma once

#include <string>

#include "gauge_record.h"
#include "upstream_basin.h"

namespace runoff {

inline constexpr int kDefaultGaugeSearch = 3;        // cells
inline constexpr double kGaugeAreaTolerance = 50;    // percent of the stated area

struct GaugePlacement {
  GaugeCell cell;
  double areaKm2 = 0;                // upstream area of the cell
  double areaDifferencePercent = 0;  // 100 x (cell - stated) / stated
  int distanceCells = 0;             // from the cell holding the position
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

}  // namespace runoff
