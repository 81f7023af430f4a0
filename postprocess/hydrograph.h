// discharge_hydrograph: the hourly discharge of chosen cells of a finished run set
// against observed series, with the water balance of the basin above each cell (its
// area, the rain on it, the outflow, the runoff coefficient), the goodness of fit,
// and per cell a picture and optionally a CSV table. Discharge in m3/s, rain in mm/h
// and m3, areas in km2; hours count from 1 and are named by their end.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "fit_metrics.h"
#include "hydrograph_options.h"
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
  FitMetrics fit;
  std::string picturePath;
  std::string tablePath;  // empty: none
};

struct HydrographRun {
  CivilDate start;
  std::vector<CellHydrograph> cells;
};

// The cell a request names; stops when it lies outside the study area or names no
// simulated cell (--river, the default).
GaugeCell ResolveCell(const BasinModel& model, const CellRequest& request);

// A cell's hydrograph from its simulated hourly series: the basin above it, the rain
// on it (which needs the rain read, LoadBasinRain), the outflow and the peak; without
// observations.
CellHydrograph HydrographOfSeries(BasinModel& model, const GaugeCell& gauge,
                                  std::vector<double> simulated);

// Reads the run folder and the observed files and forms every number; draws and
// writes nothing. Stops on a missing or short result file, a cell without results
// and an unreadable observed file.
HydrographRun AnalyseHydrographs(const HydrographOptions& options);

// The whole program after its options: analysis, pictures, tables, then the report
// or the JSON on out. With the JSON, which holds only the measures, the observed rows
// skipped as outside the run are noted on notes. Gives the exit status.
int RunHydrographTool(const HydrographOptions& options, std::ostream& out, std::ostream& notes);

}  // namespace runoff
