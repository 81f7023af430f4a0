// The gauges of a command line: the cells asked for (--cell, --lonlat, --river, in
// order) and the observed records (--observed, in order), the k-th record set
// against the k-th cell. A record beyond the cells is placed by its own station
// (gauge_placement.h); a single record that gives no station, with no cell asked
// for, goes to the simulated cell with the largest flow accumulation, as a run
// without any cell does. A --lonlat is moved onto its river within --gauge-search
// cells (gauge_placement.h; --gauge-search 0 keeps the cell holding the point), and
// the cell taken is told in a note.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cell_lookup.h"
#include "gauge_placement.h"
#include "observed_series.h"

namespace runoff {

struct ObservedGauge {
  GaugeCell cell;
  std::string path;          // empty: no record for this cell
  ObservedSeries observed;
  bool placed = false;       // by its station
  bool hasStationArea = false;
  GaugePlacement placement;  // with a stated area: the cell's area against it
  // "note: ..." and "warning: ..." lines for standard error: the cell a --lonlat
  // was moved to, and one that drains only a few cells.
  std::vector<std::string> messages;
};

struct GaugeRequests {
  std::vector<CellRequest> cells;
  std::vector<std::string> observed;
  GaugeReadOptions read;
  int search = kDefaultGaugeSearch;
};

// Reads every record and finds every cell. Stops on a record that cannot be read or
// placed, a record beyond the cells that gives no station, and two records set
// against one cell.
std::vector<ObservedGauge> ResolveGauges(const BasinModel& model, const GaugeRequests& requests,
                                         std::int64_t hours, const CivilDate& start);

}  // namespace runoff
