/*
 * Turns a cell's raster values and the run parameters into flow geometry, stage-discharge
 * coefficients and a starting discharge profile, all written into the cell itself. The flow length
 * comes first because the slope and the space step are derived from it, and the coefficients then
 * use the slope's sine. InitFlowState must follow InitHydraulics: it divides by the space steps
 * and flow length set there and fills the arrays sized there.
 */
#include "cell_hydraulics.h"

#include <cmath>
#include <new>

#include "model_geometry.h"
#include "stop.h"

namespace runoff {

double FlowLength(int flowDirection, float width) {
  const double w = width;
  switch (flowDirection) {
    case 1:
    case 5:
      return kCellLengthMetres;
    case 3:
    case 7:
      return w;
    default:  // diagonals, and a cell without downstream cell
      return std::sqrt(w * w + kCellLengthSquared);
  }
}

double SlopeSine(float elevation, const GridCell* downstream, double flowLength) {
  if (downstream == nullptr) {
    return std::sin(std::atan(0.0010000000474974513));  // 0.001 in single precision
  }
  // The difference is held in single precision before it is widened; forming it in double could
  // change the last bits of the slope.
  const float drop = elevation - downstream->elevation;
  double tangent = std::tan(double(drop) / flowLength);
  // A flat or rising path, such as a drop of 0, gets this floor. The sine thus stays positive,
  // which the square roots in the coefficients need.
  if (tangent < 0.00001) tangent = 0.00001;
  return std::sin(std::atan(tangent));
}

void InitHydraulics(GridCell& cell, const RunParameters& parameters, bool allocateOutflow) {
  cell.flowLength = FlowLength(cell.flowDirection, cell.width);
  cell.slopeSine = SlopeSine(cell.elevation, cell.downstream, cell.flowLength);

  cell.spaceSteps = parameters.spaceStep;
  cell.spaceStepLength = cell.flowLength / cell.spaceSteps;
  cell.timeStepSeconds = parameters.timeStepSeconds;
  cell.stepsPerHour = parameters.stepsPerHour;
  cell.differenceWeight = parameters.differenceWeight;
  cell.channelAreaThreshold = parameters.channelAreaThreshold;

  try {
    cell.dischargeOld.assign(std::size_t(cell.spaceSteps) + 1, 0.0);
    cell.dischargeNew.assign(std::size_t(cell.spaceSteps) + 1, 0.0);
    if (allocateOutflow) {
      cell.outflowSeries.assign(
          std::size_t(parameters.durationDays) * 24 * std::size_t(parameters.stepsPerHour), 0.0f);
    }
  } catch (const std::bad_alloc&) {
    Stop("Not enough memory for the simulation.");
  }

  cell.manningExponent = kManningExponent;
  const double m = cell.manningExponent;
  if (cell.flowAccumulation > cell.channelAreaThreshold) {
    // Drainage area in km2, then the channel width law.
    const double area = kCellLengthMetres * cell.flowAccumulation / 1000 * double(cell.width) / 1000;
    cell.flowWidth = std::pow(area, 0.685081138) * 1.061722301;
    cell.inverseFlowWidth = 1 / cell.flowWidth;
    cell.channelManning = parameters.channelManning;
    // Manning's law for a wide channel as Q = a A^m: the width enters as (1 / W)^(m - 1), so a
    // width of 8 gives a factor of about 0.25.
    cell.channelCoefficient =
        std::pow(1 / cell.flowWidth, m - 1) / cell.channelManning * std::sqrt(cell.slopeSine);
  } else {
    // Flow width times flow length equals the cell's area; straight north-south flow gives the
    // cell width itself.
    cell.flowWidth = kCellLengthMetres * double(cell.width) / cell.flowLength;
    cell.slopeManning = parameters.slopeManning;
    cell.hydraulicConductivity = parameters.hydraulicConductivity;
    cell.soilDepth = parameters.soilDepth;
    cell.capillaryDepth = parameters.capillaryDepth;
    cell.conductivityExponent = parameters.conductivityExponent;
    cell.saturatedVelocity = cell.hydraulicConductivity * cell.slopeSine;
    cell.surfaceCoefficient = std::sqrt(cell.slopeSine) / cell.slopeManning;
  }
}

void InitFlowState(GridCell& cell, double initialRunoffHeight) {
  const double h0 = initialRunoffHeight;
  const double u = 0.001 * h0 / 3600 * kCellLengthMetres;  // runoff in m/s over the north-south length
  // flowAccumulation - 1 in double: the same value as in int wherever int holds it,
  // and no overflow for the smallest int a raster can hold.
  const double inflow = (double(cell.flowAccumulation) - 1) * u * double(cell.width);
  const double outflow = u * cell.flowAccumulation * double(cell.width);
  const int n = cell.spaceSteps;
  for (int i = 0; i <= n; ++i) {
    // Linear between the two ends: with n = 4, node 1 gets (3 inflow + outflow) / 4. A
    // flowAccumulation of 1 makes node 0 start at 0.
    const double q = ((n - i) * inflow + i * outflow) / n;
    cell.dischargeOld[i] = q;
    cell.dischargeNew[i] = q;
  }
  const double lateral = h0 * 0.9266000000000001 * double(cell.width) / cell.flowLength / 3600;
  cell.lateralInflowPrev = lateral;
  cell.lateralInflowNow = lateral;
}

}  // namespace runoff
