/*
 * Sums up a simulated discharge series at one gauge cell, setting its outflow volume against the
 * rain on the upstream basin.
 */
#include "hydrograph.h"

#include <limits>

namespace runoff {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

}  // namespace

CellHydrograph HydrographOfSeries(BasinModel& model, const GaugeCell& gauge,
                                  std::vector<double> simulated) {
  CellHydrograph cell;
  cell.gauge = gauge;
  const GridCell& gridCell = CellAt(model, gauge);
  cell.longitude = double(gridCell.longitude) / 3600;
  cell.latitude = double(gridCell.latitude) / 3600;
  const UpstreamBasin basin = FindUpstreamBasin(model, gauge);
  const BasinRain rain = RainOnBasin(model, basin);
  cell.upstreamCells = basin.cells;
  cell.areaKm2 = basin.areaSquareMetres / 1e6;
  cell.rainCubicMetres = rain.cubicMetres;
  cell.meanRain = rain.meanRain;
  cell.simulated = std::move(simulated);
  // Each value is taken to last one hour: 2 m3/s adds 7200 m3.
  for (double q : cell.simulated) cell.outflowCubicMetres += q * 3600;
  // Without rain there is no ratio, and NaN avoids a division by zero.
  cell.runoffCoefficient =
      cell.rainCubicMetres > 0 ? cell.outflowCubicMetres / cell.rainCubicMetres : kNaN;
  cell.peak = FindPeak(cell.simulated);
  return cell;
}

}  // namespace runoff
