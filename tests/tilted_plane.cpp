/*
 * Runs a rained-on plane through the cell solver as a single channel cell and reduces the step
 * outflow to a few numbers that can be set against the closed-form kinematic-wave times. RunPlane
 * builds the cell, the rain and the buffers anew for each call, so runs share no state here;
 * MeasurePlane calls it and reads crossing times off the returned series.
 */
#include "tilted_plane.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "cell_hydraulics.h"
#include "cell_solver.h"
#include "cell_storage.h"
#include "rain_window.h"

namespace runoff {

namespace {

double Alpha(const Plane& plane) { return std::sqrt(plane.slope) / plane.manning; }

// The first time (s) at which the outflow crosses level, rising (or falling) from
// step first on; the end of step k lies at (k + 1) dt.
double Crossing(const std::vector<float>& outflow, int timeStep, double level, bool rising, std::size_t first = 0) {
  // Starts at 1 at the earliest because each test needs the step before. With dt 60, level 5 and
  // outflow[2] = 4, outflow[3] = 6, the result is (3 + 0.5) * 60 = 210 s.
  for (std::size_t k = std::max<std::size_t>(first, 1); k < outflow.size(); ++k) {
    const double a = outflow[k - 1], b = outflow[k];
    if (rising ? (a < level && b >= level) : (a > level && b <= level)) {
      return (double(k) + (level - a) / (b - a)) * timeStep;
    }
  }
  // No crossing; callers get -1 as the time.
  return -1;
}

}  // namespace

double RainRate(const Plane& plane) { return double(plane.rain) * 0.001 / 3600; }  // m/s
// The default plane gives about 2.78e-6 m/s * 926.6 m * 900 m = 2.32 m3/s.
double EquilibriumDischarge(const Plane& plane) { return RainRate(plane) * plane.length * plane.width; }

// The analytic kinematic-wave outflow: the time (s) at which the rising hydrograph
// reaches share of the equilibrium, and the time at which the recession falls to it.
double AnalyticRise(const Plane& plane, double share) {
  const double i = RainRate(plane), m = kManningExponent;
  // Solves W alpha (i t)^m = share i L W for t; the width cancels.
  return std::pow(share * i * plane.length / Alpha(plane), 1 / m) / i;
}
double AnalyticRecession(const Plane& plane, double share) {
  const double i = RainRate(plane), m = kManningExponent, alpha = Alpha(plane);
  // Outlet depth at which the outflow has fallen to share; alpha h^m / i is then share * L, so the
  // numerator below is (1 - share) L.
  const double h = std::pow(share * i * plane.length / alpha, 1 / m);
  return plane.rainHours * 3600.0 + (plane.length - alpha * std::pow(h, m) / i) / (alpha * m * std::pow(h, m - 1));
}

std::vector<float> RunPlane(const Plane& plane, int scheme, int spaceSteps, int timeStep, double theta) {
  LoopCell cell;
  cell.kind = kChannelCell;
  cell.flowLength = plane.length;
  cell.spaceStepLength = plane.length / spaceSteps;
  cell.flowWidth = plane.width;
  cell.width = float(plane.width * plane.length / 926.6);
  // With flow area A = W h, W alpha h^m becomes alpha W^(1-m) A^m; this is the factor before A^m.
  cell.coefficient = std::pow(1 / plane.width, kManningExponent - 1) * Alpha(plane);
  cell.rainPoint = 0;
  LoopConstants run;
  run.spaceSteps = spaceSteps;
  // Integer division: timeStep must divide 3600 evenly, or the steps no longer fill the hour.
  run.stepsPerHour = 3600 / timeStep;
  run.timeStepSeconds = timeStep;
  run.differenceWeight = theta;
  run.manningExponent = kManningExponent;
  run.scheme = scheme;

  RainWindows rain;
  rain.points = 1;
  rain.rows = rain.columns = 1;
  rain.windowHours = plane.hours;
  rain.slots = 1;
  rain.durationHours = plane.hours;
  rain.values.assign(std::size_t(plane.hours) + 1, 0.0f);
  // Entry 0 stays dry and hour h goes to entry h + 1, so rainHours must not exceed hours.
  for (int h = 0; h < plane.rainHours; ++h) rain.values[std::size_t(h) + 1] = plane.rain;

  std::vector<double> nodes(std::size_t(spaceSteps) + 1, 0.0);
  std::vector<float> outflow(std::size_t(plane.hours) * run.stepsPerHour), means(std::size_t(plane.hours));
  // The block holds plain pointers into the locals above, which must outlive the call.
  CellBlock block;
  block.cell = &cell;
  block.nodeState = nodes.data();
  block.outflow = outflow.data();
  block.hourlyMeans = means.data();
  block.hourCount = plane.hours;
  std::string warnings;
  CellRunCounters counters;
  RunCellBlock(block, run, rain, warnings, counters);
  return outflow;
}

PlaneMeasure MeasurePlane(const Plane& plane, int scheme, int spaceSteps, int timeStep, double theta) {
  const std::vector<float> q = RunPlane(plane, scheme, spaceSteps, timeStep, theta);
  const double qe = EquilibriumDischarge(plane);
  // Steps until the rain stops: 48 h at 60 s gives 2880, so q[2879] is the last wet step.
  const std::size_t rainEnd = std::size_t(plane.rainHours) * std::size_t(3600 / timeStep);
  return {q[rainEnd - 1] / qe, Crossing(q, timeStep, 0.5 * qe, true), Crossing(q, timeStep, 0.95 * qe, true),
          Crossing(q, timeStep, 0.1 * qe, false, rainEnd)};
}

}  // namespace runoff
