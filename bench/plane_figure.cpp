// The figure of the tilted plane (docs/images/tilted_plane.png): the analytic
// kinematic-wave outflow against both schemes at 4 and 64 space steps (60 s, theta
// 0.6), the rise in the left panel, the recession after the rain in the right.
//   plane_figure PATH
#include <plplot.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "cell_hydraulics.h"
#include "cell_storage.h"
#include "plot_page.h"
#include "plot_text.h"
#include "tilted_plane.h"

using namespace runoff;

namespace {

// The analytic outflow at t seconds from the rain's start (m3/s).
double AnalyticOutflow(const Plane& plane, double t) {
  const double m = kManningExponent, qe = EquilibriumDischarge(plane);
  const double rainEnd = plane.rainHours * 3600.0;
  if (t <= rainEnd) return std::min(qe, qe * std::pow(t / AnalyticRise(plane, 1.0), m));
  // The recession: the share whose time is t, by bisection (the time falls with it).
  double low = 0, high = 1;
  for (int k = 0; k < 100; ++k) {
    const double share = 0.5 * (low + high);
    if (AnalyticRecession(plane, share) > t) low = share; else high = share;
  }
  return 0.5 * (low + high) * qe;
}

struct Curve {
  std::vector<PLFLT> hours, discharge;
  int colour, style;
};

void Panel(const std::vector<Curve>& curves, double from, double to, double top, double left, double right,
           bool legend) {
  plvpor(left, right, 0.14, 0.86);
  plwind(from, to, 0, top);
  plcol0(kGridGrey);
  plbox("g", 0, 0, "g", 0, 0);
  plcol0(kBlack);
  plbox("bcnst", 0, 0, "bcnstv", 0, 0);
  SideText("b", 2.6, 0.5, 0.5, "hours from the rain's start");
  for (const Curve& c : curves) {
    std::vector<PLFLT> x, y;
    for (std::size_t k = 0; k < c.hours.size(); ++k) {
      if (c.hours[k] >= from && c.hours[k] <= to) {
        x.push_back(c.hours[k]);
        y.push_back(c.discharge[k]);
      }
    }
    plcol0(c.colour);
    pllsty(c.style);
    plwidth(c.colour == kBlack ? 2.5 : 1.6);
    plline(PLINT(x.size()), x.data(), y.data());
  }
  pllsty(1);
  plwidth(1);
  plcol0(kBlack);
  if (!legend) return;
  // Inside the upper right corner, where the recession has fallen.
  const struct {
    int colour;
    const char* text;
  } lines[] = {{kBlack, "analytic kinematic wave"},
               {kObservedRed, "specified scheme"},
               {kSimulatedBlue, "conservative scheme"},
               {kBlack, "solid: 64 space steps, dashed: 4"},
               {kBlack, "60 s, theta 0.6"}};
  double y = 0.92;
  for (const auto& line : lines) {
    plcol0(line.colour);
    SideText("rv", -1.5, y, 1.0, line.text);
    y -= 0.08;
  }
  plcol0(kBlack);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: plane_figure PATH\n");
    return 2;
  }
  const Plane plane;
  const int dt = 60;
  std::vector<Curve> curves;
  Curve analytic{{}, {}, kBlack, 1};
  for (int s = 0; s <= plane.hours * 60; ++s) {
    analytic.hours.push_back(s / 60.0);
    analytic.discharge.push_back(AnalyticOutflow(plane, s * 60.0));
  }
  curves.push_back(analytic);
  for (int scheme : {kSpecifiedScheme, kConservativeScheme}) {
    for (int n : {4, 64}) {
      const std::vector<float> q = RunPlane(plane, scheme, n, dt, 0.6);
      Curve c{{}, {}, scheme == kConservativeScheme ? kSimulatedBlue : kObservedRed, n == 4 ? 2 : 1};
      for (std::size_t k = 0; k < q.size(); ++k) {
        c.hours.push_back(double(k + 1) * dt / 3600);
        c.discharge.push_back(q[k]);
      }
      curves.push_back(c);
    }
  }
  const double top = EquilibriumDischarge(plane) * 1.1;
  BeginPngPage(argv[1], 1000, 420);
  plschr(0, 0.85);
  Panel(curves, 0, 8, top, 0.08, 0.49, false);
  SideText("l", 3.2, 0.5, 0.5, "outflow (m#u3#d/s)");
  SideText("t", 1.0, 0.5, 0.5, "rise under 10 mm/h");
  Panel(curves, 48, 60, top, 0.56, 0.97, true);
  SideText("t", 1.0, 0.5, 0.5, "recession after 48 h of rain");
  EndPngPage();
  return 0;
}
