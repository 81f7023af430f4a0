/*
 * Draws one gauge's ensemble as a picture, with hourly percentiles worked out from the members'
 * series. PLplot keeps colour, width and line style until they are changed and paints later calls
 * over earlier ones, so the order of the steps decides what stays visible: grid and time axis,
 * band, members, median, return levels, then frame, titles and legend. The vertical range is fixed
 * first from both the series and the levels, so that all of them fit in the window.
 */
#include "plume_plot.h"

#include <algorithm>
#include <plplot.h>

#include "ensemble_statistics.h"
#include "hydrograph_plot.h"
#include "plot_page.h"
#include "plot_text.h"
#include "time_axis.h"
#include "run_dates.h"

namespace runoff {

namespace {

constexpr int kPlumeWidth = 1000;  // pixels
constexpr int kPlumeHeight = 560;

void DrawLegend() {
  // The arrays run side by side, one element per entry: the second entry is a filled box for the
  // band, and the others are lines. Colours, widths and the dashed style 2 repeat those DrawPlume
  // uses and must be changed together with them.
  PLINT options[4] = {PL_LEGEND_LINE, PL_LEGEND_COLOR_BOX, PL_LEGEND_LINE, PL_LEGEND_LINE};
  PLINT textColours[4] = {kBlack, kBlack, kBlack, kBlack};
  PLINT lineColours[4] = {kGridGrey, 0, kSimulatedBlue, kObservedRed};
  PLINT lineStyles[4] = {1, 1, 1, 2};
  PLFLT lineWidths[4] = {1, 1, 2.5, 1.5};
  PLINT boxColours[4] = {0, kRainBlue, 0, 0};
  PLINT boxPatterns[4] = {0, 0, 0, 0};
  PLFLT boxScales[4] = {0.8, 0.8, 0.8, 0.8};
  PLFLT boxWidths[4] = {1, 1, 1, 1};
  const char* texts[4] = {"members", "10 to 90 %", "median", "return levels"};
  PLFLT width = 0, height = 0;
  pllegend(&width, &height, 0, PL_POSITION_BOTTOM | PL_POSITION_OUTSIDE, 0, 0.13, 0.06, kWhite,
           kBlack, 1, 1, 4, 4, options, 1.0, 0.85, 2.0, 0.0, textColours, texts, boxColours,
           boxPatterns, boxScales, boxWidths, lineColours, lineStyles, lineWidths, nullptr,
           nullptr, nullptr, nullptr);
}

}  // namespace

std::vector<double> HourlyPercentile(const GaugePlume& plume, double percent) {
  std::vector<double> points(plume.hours);
  // PercentilePoint sorts its argument, so the buffer is refilled in full for each hour and the
  // series keeps its order. Three members at 1, 4 and 2 give 2 for the 50 percent point and 1.2
  // for the 10 percent point.
  std::vector<float> values(std::size_t(plume.members));
  for (std::size_t h = 0; h < plume.hours; ++h) {
    for (int m = 0; m < plume.members; ++m) {
      // The series is laid out member by member: with 72 hours, hour 5 of member 2 is element 149.
      values[std::size_t(m)] = plume.series[std::size_t(m) * plume.hours + h];
    }
    points[h] = PercentilePoint(values, percent);
  }
  return points;
}

void DrawPlume(const std::string& path, const GaugePlume& plume, const CivilDate& start) {
  const std::size_t hours = plume.hours;
  std::vector<PLFLT> x(hours);
  // An hourly mean is drawn at the end of its hour, so the first point lies one hour to the right
  // of the axis start.
  for (std::size_t k = 0; k < hours; ++k) x[k] = HourEndSeconds(start, std::int64_t(k) + 1);
  const double left = HourEndSeconds(start, 0), right = HourEndSeconds(start, std::int64_t(hours));
  double top = 0;
  for (std::size_t i = 0; i < std::size_t(plume.members) * hours; ++i) {
    top = std::max(top, double(plume.series[i]));
  }
  for (const auto& level : plume.levels) top = std::max(top, double(level.second));
  // Leaves 15 percent of room above the highest value, so 200 gives an axis up to 230. When
  // nothing is above 0 the top is 1, since the window needs a height.
  top = top > 0 ? top * 1.15 : 1;

  BeginPngPage(path, kPlumeWidth, kPlumeHeight);
  plschr(0, 0.9);
  plvpor(0.09, 0.90, 0.20, 0.90);
  plwind(left, right, 0, top);
  plcol0(kGridGrey);
  plbox("", 0, 0, "g", 0, 0);
  DrawTimeAxis(CalendarTimeAxis(start, std::int64_t(hours)), left, right, 0, top);

  // The band first, so that the lines stay on top of it.
  const std::vector<double> low = HourlyPercentile(plume, 10);
  const std::vector<double> high = HourlyPercentile(plume, 90);
  // The band is one polygon: the 90 percent points from left to right, then the 10 percent points
  // back from right to left. 72 hours give 144 corners.
  std::vector<PLFLT> bandX(x), bandY(high.begin(), high.end());
  // The index is unsigned, so it is tested before it is lowered; this visits hours - 1 down to 0
  // and nothing when there are no hours.
  for (std::size_t k = hours; k-- > 0;) {
    bandX.push_back(x[k]);
    bandY.push_back(low[k]);
  }
  plcol0(kRainBlue);
  if (hours > 0) plfill(PLINT(bandX.size()), bandX.data(), bandY.data());
  plcol0(kGridGrey);
  plwidth(1);
  std::vector<PLFLT> y(hours);
  for (int m = 0; m < plume.members; ++m) {
    for (std::size_t k = 0; k < hours; ++k) y[k] = plume.series[std::size_t(m) * hours + k];
    plline(PLINT(hours), x.data(), y.data());
  }
  const std::vector<double> median = HourlyPercentile(plume, 50);
  plcol0(kSimulatedBlue);
  plwidth(2.5);
  plline(PLINT(hours), x.data(), median.data());
  plcol0(kObservedRed);
  plwidth(1.5);
  pllsty(2);
  // Each level's label in the margin beside the end of its line, where no line
  // crosses it.
  for (const auto& [period, level] : plume.levels) {
    PLFLT lineX[2] = {left, right}, lineY[2] = {level, level};
    plline(2, lineX, lineY);
    // The label's place is a fraction of the axis height: a level of 115 under a top of 230 sits
    // at 0.5.
    SideText("rv", 0.6, level / top, 0, std::to_string(period) + "-year");
  }
  // Back to solid lines, or the frame would be dashed too.
  pllsty(1);
  plwidth(1);
  plcol0(kBlack);
  plbox("bc", 0, 0, "bnstv", 0, 0);
  SideText("l", 4.5, 0.5, 0.5, "discharge (m#u3#d/s)");
  SideText("t", 1.2, 0.5, 0.5, plume.title);
  DrawLegend();
  EndPngPage();
}

}  // namespace runoff
