// The hydrograph of one cell of a finished run: its hourly discharge with the water
// balance of the basin above it (its area, the rain on it, the outflow, the runoff
// coefficient) and, when an observed series is set against it, the goodness of fit.
// Discharge in m3/s, rain in mm/h and m3, areas in km2; hours count from 1 and are
// named by their end.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "civil_date.h"
#include "fit_metrics.h"
#include "gauge_placement.h"
#include "observed_series.h"
#include "upstream_basin.h"

namespace runoff {

struct CellHydrograph {
  GaugeCell gauge;
  double longitude = 0;  // cell centre, degrees
  double latitude = 0;
  std::int64_t upstreamCells = 0;
  double areaKm2 = 0;
  double rainCubicMetres = 0;
  double outflowCubicMetres = 0;   // sum of the hourly discharge x 3600
  double runoffCoefficient = 0;    // outflow / rain; NaN without rain
  std::vector<double> meanRain;    // mm/h over the basin
  std::vector<double> simulated;   // m3/s
  SeriesPeak peak;
  bool hasObserved = false;
  std::string observedPath;
  ObservedSeries observed;
  FitMetrics fit;                  // over the record's steps (observed_series.h)
  bool placed = false;             // the cell found by the record's station
  bool hasStationArea = false;     // the record states the station's catchment area
  GaugePlacement placement;        // then the cell's area against it
  std::string picturePath;
  std::string tablePath;  // empty: none
};

// The hydrographs of the cells asked for, over a run starting on start.
struct HydrographRun {
  CivilDate start;
  std::vector<CellHydrograph> cells;
  std::vector<std::string> messages;  // notes and warnings for standard error
  std::string identity;  // of the run, as its results were read (run_identity.h)
};

// A cell's hydrograph from its simulated hourly series: the basin above it, the rain
// on it (which needs the rain read, LoadBasinRain), the outflow and the peak; without
// observations.
CellHydrograph HydrographOfSeries(BasinModel& model, const GaugeCell& gauge,
                                  std::vector<double> simulated);

}  // namespace runoff
