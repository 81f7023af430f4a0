// A tilted plane under constant rain, the classic test of a kinematic wave scheme:
// a plane of length L and width W at slope S with Manning's n, rain of i for a
// number of hours, then dry, run as one cell whose Manning relation over the flow
// width is the plane's (Q = W sqrt(S)/n h^m, a wide channel of width W), and the
// analytic kinematic-wave outflow of the same plane (an empty start):
// - rising: Q(t) = W alpha (i t)^m until the equilibrium i L W;
// - recession from equilibrium: the outlet depth h at t after the rain's end
//   satisfies L = alpha h^m / i + alpha m h^(m-1) (t - t_end).
#pragma once

#include <vector>

namespace runoff {

struct Plane {
  double length = 926.6, width = 900, slope = 0.01, manning = 0.1;
  float rain = 10;  // mm/h
  int rainHours = 48, hours = 72;
};

double RainRate(const Plane& plane);            // m/s
double EquilibriumDischarge(const Plane& plane);  // i L W, m3/s
// Seconds from the rain's start until the rising outflow reaches share of the
// equilibrium; from the start until the recession falls to share of it.
double AnalyticRise(const Plane& plane, double share);
double AnalyticRecession(const Plane& plane, double share);

// The step outflow (m3/s at the end of each step) of the plane run with a scheme
// (cell_storage.h).
std::vector<float> RunPlane(const Plane& plane, int scheme, int spaceSteps, int timeStep, double theta);

// What a run gives of the hydrograph: the outflow at the rain's end as a share of
// the equilibrium, the times (s) to half and to 95 % of it, and to the recession's
// 10 %, each between the ends of two steps.
struct PlaneMeasure {
  double equilibrium, half, ninetyFive, recession;
};
PlaneMeasure MeasurePlane(const Plane& plane, int scheme, int spaceSteps, int timeStep, double theta);

}  // namespace runoff
