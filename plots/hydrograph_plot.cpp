/*
 * Draws one cell's hydrograph on a PNG page by laying two PLplot windows over the same viewport.
 * The rain goes first, in a window whose axis runs downward; a second window in discharge units
 * then replaces it for the grid, the axes and the curves. PLplot keeps the current window, colour
 * and line width as global state, so the order of the calls decides both the scale and what lies
 * on top. Hourly series are drawn through the ends of the hours, daily ones as steps, and a
 * missing value breaks the line.
 */
#include "hydrograph_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <plplot.h>

#include "plot_page.h"
#include "plot_text.h"
#include "time_axis.h"
#include "run_dates.h"

namespace runoff {

namespace {

// Text beyond 63 characters is cut off by snprintf and does not overrun the buffer.
std::string Decimals(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// Starts from 0, so an empty series, or one with only negative or non-finite values, gives 0.
// Callers take 0 to mean that there is nothing to scale by.
double LargestFinite(const std::vector<double>& values) {
  double largest = 0;
  for (double v : values) {
    if (std::isfinite(v)) largest = std::max(largest, v);
  }
  return largest;
}

// The rain bars hang from the top of the frame; the rain axis runs downward from 0
// and its largest value fills a third of the height, above the discharge peak.
void DrawRain(const std::vector<double>& rain, const CivilDate& start, double left, double right) {
  const double most = LargestFinite(rain);
  // The lower edge gets the larger number, which turns the axis upside down. With a largest rain
  // of 4 mm/h it runs from 12 at the bottom to 0 at the top, and that bar covers 4 of 12. Without
  // rain the 1 keeps the window from having no height.
  plwind(left, right, most > 0 ? most * 3 : 1, 0);
  plcol0(kRainBlue);
  for (std::size_t k = 0; k < rain.size(); ++k) {
    // Written as a negated comparison so that NaN is skipped along with zero.
    if (!(rain[k] > 0)) continue;
    // Element k is the rain of hour k + 1, so its bar reaches from the end of hour k to the end of
    // hour k + 1; for k = 0 it begins at the start of the run.
    PLFLT x[4] = {HourEndSeconds(start, std::int64_t(k)), HourEndSeconds(start, std::int64_t(k)),
                  HourEndSeconds(start, std::int64_t(k) + 1),
                  HourEndSeconds(start, std::int64_t(k) + 1)};
    PLFLT y[4] = {0, rain[k], rain[k], 0};
    plfill(4, x, y);
  }
  plcol0(kBlack);
  plbox("", 0, 0, "cmstv", 0, 0);
  SideText("r", 3.5, 0.83, 0.5, "rain (mm/h)");
}

// The observed series as lines through the hours that have a value; an hour alone
// between gaps as a point.
void DrawObserved(const std::vector<double>& observed, const std::vector<PLFLT>& x) {
  std::size_t k = 0;
  while (k < observed.size()) {
    if (std::isnan(observed[k])) {
      ++k;
      continue;
    }
    // Collects one unbroken stretch; x must be at least as long as observed. For {NaN, 3, NaN, 5,
    // 6} this gives a point at x[1] and a line from x[3] to x[4]. The value at k is known to be
    // present here, so the inner loop advances at least once and the outer one ends.
    std::vector<PLFLT> xs, ys;
    for (; k < observed.size() && !std::isnan(observed[k]); ++k) {
      xs.push_back(x[k]);
      ys.push_back(observed[k]);
    }
    if (xs.size() == 1) {
      plpoin(1, xs.data(), ys.data(), 17);
    } else {
      plline(static_cast<PLINT>(xs.size()), xs.data(), ys.data());
    }
  }
}

// Daily values as steps: each day's value drawn over its day (days of the record),
// the steps of consecutive days joined.
std::vector<PlotLine> DailySteps(const std::vector<ObservedDay>& days, const std::vector<double>& values,
                                 const CivilDate& start) {
  // Day limits are counted in minutes from the start of the run, so this is their zero point in
  // PLplot's seconds.
  const double origin = HourEndSeconds(start, 0);
  std::vector<PlotLine> lines;
  std::vector<double> xs, ys;
  // Closes the current polyline, if it has points, and empties the buffers for the next one.
  auto flush = [&] {
    if (!xs.empty()) lines.push_back({xs, ys});
    xs.clear();
    ys.clear();
  };
  for (std::size_t k = 0; k < days.size(); ++k) {
    const ObservedDay& day = days[k];
    if (std::isnan(values[k])) {
      flush();
      continue;
    }
    // A day that does not begin where the previous one ended starts a new line, so no step is
    // drawn across the gap.
    if (k > 0 && days[k - 1].endMinute != day.beginMinute) flush();
    // Two points per day make the flat step. Days 0-1440 with 3 and 1440-2880 with 5 give (0,3),
    // (86400,3), (86400,5), (172800,5) relative to origin; the shared x makes the vertical riser.
    xs.push_back(origin + double(day.beginMinute) * 60);
    ys.push_back(values[k]);
    xs.push_back(origin + double(day.endMinute) * 60);
    ys.push_back(values[k]);
  }
  flush();
  return lines;
}

// Copies into PLFLT, because PLplot can be built with either float or double as that type.
void DrawLines(const std::vector<PlotLine>& lines) {
  for (const PlotLine& line : lines) {
    std::vector<PLFLT> x(line.x.begin(), line.x.end()), y(line.y.begin(), line.y.end());
    plline(static_cast<PLINT>(x.size()), x.data(), y.data());
  }
}

// The arrays run in parallel, one slot per entry: simulated, observed, rain. A change to one slot
// has to be made in all of them.
void DrawLegend(bool withObserved, bool daily) {
  const PLINT entries = withObserved ? 3 : 2;
  PLINT options[3] = {PL_LEGEND_LINE, PL_LEGEND_LINE, PL_LEGEND_COLOR_BOX};
  PLINT textColours[3] = {kBlack, kBlack, kBlack};
  PLINT lineColours[3] = {kSimulatedBlue, kObservedRed, 0};
  PLINT lineStyles[3] = {1, 1, 1};
  PLFLT lineWidths[3] = {2.5, 1.8, 1};
  PLINT boxColours[3] = {0, 0, kRainBlue};
  PLINT boxPatterns[3] = {0, 0, 0};
  PLFLT boxScales[3] = {0.8, 0.8, 0.8};
  PLFLT boxWidths[3] = {1, 1, 1};
  const char* texts[3] = {daily ? "simulated daily means" : "simulated", daily ? "observed daily means" : "observed",
                          "upstream mean rain"};
  // Without observations the rain entry moves up into slot 1, and slot 2 is not read because
  // entries is 2.
  if (!withObserved) {
    options[1] = PL_LEGEND_COLOR_BOX;
    lineColours[1] = 0;
    boxColours[1] = kRainBlue;
    texts[1] = texts[2];
  }
  PLFLT width = 0, height = 0;
  // Below the time axis, in one row, so that it never covers the hydrograph.
  pllegend(&width, &height, 0, PL_POSITION_BOTTOM | PL_POSITION_OUTSIDE, 0, 0.13, 0.06, kWhite,
           kBlack, 1, 1, entries, entries, options, 1.0, 0.85, 2.0, 0.0, textColours, texts,
           boxColours,
           boxPatterns, boxScales, boxWidths, lineColours, lineStyles, lineWidths, nullptr,
           nullptr, nullptr, nullptr);
}

}  // namespace

// The daily case takes its days from the observed record, so the simulated steps cover the same
// days as the observed ones.
std::vector<PlotLine> SimulatedLines(const CellHydrograph& cell, const CivilDate& start) {
  if (cell.hasObserved && cell.observed.step == CompareStep::Daily) {
    return DailySteps(cell.observed.days, SimulatedSteps(cell.observed, cell.simulated), start);
  }
  PlotLine line;
  for (std::size_t k = 0; k < cell.simulated.size(); ++k) {
    line.x.push_back(HourEndSeconds(start, std::int64_t(k) + 1));
    line.y.push_back(cell.simulated[k]);
  }
  return {line};
}

std::string HydrographTitle(const CellHydrograph& cell) {
  std::string title = "Cell " + std::to_string(cell.gauge.column) + "," +
                      std::to_string(cell.gauge.row) + " (" + Decimals(cell.longitude, 3) +
                      " E, " + Decimals(cell.latitude, 3) + " N), " +
                      Decimals(cell.areaKm2, 1) + " km#u2#d";
  if (cell.hasObserved) {
    // Measures that are NaN or infinite are shown as n/a instead of as a number.
    auto measure = [](double value) { return std::isfinite(value) ? Decimals(value, 3) : "n/a"; };
    title += ", NSE " + measure(cell.fit.nse) + ", KGE " + measure(cell.fit.kge);
  }
  return title;
}

void DrawHydrograph(const std::string& path, const CellHydrograph& cell, const CivilDate& start) {
  const std::int64_t hours = static_cast<std::int64_t>(cell.simulated.size());
  std::vector<PLFLT> x(cell.simulated.size());
  for (std::int64_t k = 0; k < hours; ++k) x[std::size_t(k)] = HourEndSeconds(start, k + 1);
  const double left = HourEndSeconds(start, 0), right = HourEndSeconds(start, hours);
  double top = LargestFinite(cell.simulated);
  if (cell.hasObserved) top = std::max(top, LargestFinite(cell.observed.values));
  // Leaves room for the rain: a peak of 100 gives a top of 155, so the curve reaches about 65 % of
  // the height and stays just below the upper third used by the bars.
  top = top > 0 ? top * 1.55 : 1;

  BeginPngPage(path, kHydrographWidth, kHydrographHeight);
  plschr(0, 0.9);
  plvpor(0.09, 0.90, 0.20, 0.90);
  DrawRain(cell.meanRain, start, left, right);

  // From here on y means discharge; anything drawn in rain units has to come before this line.
  plwind(left, right, 0, top);
  plcol0(kGridGrey);
  plbox("", 0, 0, "g", 0, 0);
  DrawTimeAxis(CalendarTimeAxis(start, hours), left, right, 0, top);
  plcol0(kBlack);
  plbox("bc", 0, 0, "bnstv", 0, 0);
  SideText("l", 4.5, 0.5, 0.5, "discharge (m#u3#d/s)");
  SideText("t", 1.2, 0.5, 0.5, HydrographTitle(cell));

  // A daily record is set against the simulated daily means: both are drawn so.
  const bool daily = cell.hasObserved && cell.observed.step == CompareStep::Daily;
  if (cell.hasObserved) {
    plwidth(1.8);
    plcol0(kObservedRed);
    if (daily) {
      DrawLines(DailySteps(cell.observed.days, ObservedSteps(cell.observed), start));
    } else {
      DrawObserved(cell.observed.values, x);
    }
  }
  plwidth(2.5);
  plcol0(kSimulatedBlue);
  // Drawn after the observed series, so the simulated curve lies on top where the two meet.
  DrawLines(SimulatedLines(cell, start));
  plwidth(1);
  plcol0(kBlack);
  DrawLegend(cell.hasObserved, daily);
  EndPngPage();
}

}  // namespace runoff
