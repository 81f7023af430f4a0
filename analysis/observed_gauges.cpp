/*
 * Pairs the k-th cell request with the k-th observed file and returns one gauge per pair, filling
 * in whichever half is absent. The record is read first because its station may decide the cell;
 * once the cell is known, the record is matched to the run's hours and compared with the gauges
 * before it. Notes and warnings travel in the gauge, while a pairing that cannot be made ends in
 * Stop.
 */
#include "observed_gauges.h"

#include <algorithm>

#include "stop.h"

namespace runoff {

std::vector<ObservedGauge> ResolveGauges(const BasinModel& model, const GaugeRequests& requests,
                                         std::int64_t hours, const CivilDate& start) {
  // The 1 keeps one gauge when both lists are empty, which then takes the default CellRequest. Two
  // cells and three files give 3 gauges, the third placed by its station.
  const std::size_t count = std::max<std::size_t>({requests.cells.size(), requests.observed.size(), 1});
  std::vector<ObservedGauge> gauges(count);
  for (std::size_t k = 0; k < count; ++k) {
    ObservedGauge& gauge = gauges[k];
    GaugeRecord record;
    if (k < requests.observed.size()) {
      gauge.path = requests.observed[k];
      record = ReadGaugeRecord(gauge.path, requests.read, start);
    }
    if (k < requests.cells.size() && requests.cells[k].pick == CellPick::LonLat && requests.search > 0) {
      const CellRequest& request = requests.cells[k];
      const GaugePlacement snapped = SnapLonLat(model, request, requests.search);
      gauge.cell = snapped.cell;
      gauge.messages.push_back("note: " + SnapNote(request, snapped));
      const std::string warning = FewCellsWarning(request, snapped);
      if (!warning.empty()) gauge.messages.push_back("warning: " + warning);
    } else if (k < requests.cells.size()) {
      gauge.cell = ResolveCell(model, requests.cells[k]);
    } else if (!gauge.path.empty() && record.station.hasPosition) {
      gauge.placement = PlaceGauge(model, record, requests.search);
      gauge.cell = gauge.placement.cell;
      gauge.placed = true;
    } else if (k == 0 && requests.cells.empty()) {
      gauge.cell = ResolveCell(model, CellRequest{});
    } else {
      Stop(gauge.path + " gives no station position, and no --cell, --lonlat or --river is "
                        "given for it (the k-th observed file belongs to the k-th cell).");
    }
    if (gauge.path.empty()) continue;
    for (const std::string& warning : record.warnings) gauge.messages.push_back("warning: " + warning);
    // A gauge placed by its station has its placement from PlaceGauge. Here a cell of 210 km2
    // against a stated 200 gives 100 * 10 / 200 = 5, positive when the cell's basin is larger.
    if (!gauge.placed && record.station.areaKm2 > 0) {
      gauge.placement.cell = gauge.cell;
      gauge.placement.areaKm2 = UpstreamAreaKm2(model, gauge.cell);
      gauge.placement.areaDifferencePercent =
          100 * (gauge.placement.areaKm2 - record.station.areaKm2) / record.station.areaKm2;
    }
    gauge.hasStationArea = record.station.areaKm2 > 0;
    gauge.observed = MatchRecord(record, hours, start);
    // Gauges without a record have left the loop body by now, so a cell may repeat as long as only
    // one of its gauges has a record.
    for (std::size_t j = 0; j < k; ++j) {
      if (!gauges[j].path.empty() && gauges[j].cell.column == gauge.cell.column &&
          gauges[j].cell.row == gauge.cell.row) {
        Stop(gauges[j].path + " and " + gauge.path + " are both set against cell " +
             CellLabel(gauge.cell) + "; one observed file per cell.");
      }
    }
  }
  return gauges;
}

}  // namespace runoff
