/*
 * Draws the pictures of a calibration with PLplot, one page per PNG file. For the convergence it
 * first derives two series from the evaluations, the running best and the finite single values,
 * and then draws between BeginPngPage and EndPngPage. Viewport and window come before anything
 * placed in them, and colour, width and line style are plotter state that stays until set again,
 * so the order of the calls decides how each part looks. The hydrograph is passed on to
 * DrawHydrograph.
 */
#include "calibration_pictures.h"

#include <algorithm>
#include <cmath>
#include <plplot.h>

#include "hydrograph_plot.h"
#include "number_text.h"
#include "plot_page.h"

namespace runoff {

namespace {

const char* const kPointSymbol = "\u2022";  // a bullet, drawn by the cairo driver's fonts

// Entry 0 is the line and entry 1 the symbol. pllegend reads its arrays by entry, so each holds
// two values, and the slot an entry has no use for holds a filler.
void DrawConvergenceLegend() {
  PLINT options[2] = {PL_LEGEND_LINE, PL_LEGEND_SYMBOL};
  PLINT textColours[2] = {kBlack, kBlack};
  PLINT lineColours[2] = {kSimulatedBlue, 0};
  PLINT lineStyles[2] = {1, 1};
  PLFLT lineWidths[2] = {2.5, 1};
  PLINT symbolColours[2] = {0, kObservedRed};
  PLFLT symbolScales[2] = {1, 1.6};
  PLINT symbolNumbers[2] = {1, 1};
  const char* symbols[2] = {"", kPointSymbol};
  const char* texts[2] = {"best so far", "each simulation"};
  PLFLT width = 0, height = 0;
  pllegend(&width, &height, 0,
           PL_POSITION_BOTTOM | PL_POSITION_OUTSIDE, 0, 0.14, 0.06, kWhite,
           kBlack, 1, 1, 2, 2, options, 1.0, 0.85, 2.0, 0.0, textColours,
           texts, nullptr, nullptr, nullptr, nullptr, lineColours, lineStyles, lineWidths,
           symbolColours, symbolScales, symbolNumbers, symbols);
}

}  // namespace

bool CalibrationDrawsPictures() { return true; }

bool DrawConvergence(const std::string& path, const std::vector<Evaluation>& evaluations,
                     int globalEnd, const std::string& objectiveName) {
  const std::size_t count = evaluations.size();
  std::vector<PLFLT> x(count), best(count), each;
  std::vector<PLFLT> eachX;
  // Objectives NaN, 0.2, 0.1, 0.5 give best -1e300, 0.2, 0.2, 0.5 and three single points at x =
  // 2, 3, 4. A value that is not finite leaves the best as it was.
  for (std::size_t k = 0; k < count; ++k) {
    x[k] = PLFLT(k + 1);
    const double value = evaluations[k].objective;
    const double previous = k > 0 ? best[k - 1] : -1e300;
    best[k] = std::isfinite(value) ? std::max(previous, value) : previous;
    if (std::isfinite(value)) {
      eachX.push_back(x[k]);
      each.push_back(value);
    }
  }
  const ConvergenceFrame frame = ConvergenceFrameOf(evaluations);
  const double low = frame.low, high = frame.high;
  BeginPngPage(path, 900, 520);
  plschr(0, 0.9);
  plvpor(0.10, 0.95, 0.22, 0.90);
  // Half a simulation of room on both sides: 200 simulations span 0.5 to 200.5. With none the span
  // is 0.5 to 1.5, so the window keeps a width.
  plwind(0.5, double(std::max<std::size_t>(count, 1)) + 0.5, low, high);
  plcol0(kGridGrey);
  plbox("g", 0, 0, "g", 0, 0);
  plcol0(kBlack);
  plbox("bcnst", 0, 0, "bcnstv", 0, 0);
  plmtex("b", 2.8, 0.5, 0.5, "simulation");
  plmtex("l", 5.0, 0.5, 0.5, objectiveName.c_str());
  const std::string title = "Calibration: best " + objectiveName + " against simulations";
  plmtex("t", 1.2, 0.5, 0.5, title.c_str());
  if (frame.belowFrame > 0) {
    const std::string below = std::to_string(frame.belowFrame) +
                              (frame.belowFrame == 1 ? " simulation" : " simulations") +
                              " below the frame, lowest " + General(frame.lowest);
    // Under the legend, clear of the curve and the points.
    plmtex("b", 6.6, 0.5, 0.5, below.c_str());
  }
  // With globalEnd 120 of 200 the dashed line stands at 120.5, between the last global and the
  // first local simulation. It is left out when one of the two phases has no simulation.
  if (globalEnd > 0 && std::size_t(globalEnd) < count) {
    PLFLT lineX[2] = {globalEnd + 0.5, globalEnd + 0.5};
    PLFLT lineY[2] = {low, high};
    plcol0(kGridGrey);
    pllsty(2);
    plline(2, lineX, lineY);
    pllsty(1);
    plcol0(kBlack);
    const double labelY = low + 0.03 * (high - low);
    // Justification 1 ends this label at the line and 0 starts the next one there; the spaces in
    // the texts keep both off it.
    plptex(globalEnd + 0.5, labelY, 1, 0, 1.0, "global  ");
    plptex(globalEnd + 0.5, labelY, 1, 0, 0.0, "  local");
  }
  plcol0(kObservedRed);
  if (!each.empty()) plstring(PLINT(each.size()), eachX.data(), each.data(), kPointSymbol);
  // Skips the leading entries that still hold the -1e300 placeholder, which would pull the curve
  // far out of the frame. The best never falls back to it, so one scan from the front is enough.
  std::size_t first = 0;
  while (first < count && !(best[first] > -1e300)) ++first;
  plcol0(kSimulatedBlue);
  plwidth(2.5);
  if (count - first >= 2) plline(PLINT(count - first), x.data() + first, best.data() + first);
  plwidth(1);
  plcol0(kBlack);
  DrawConvergenceLegend();
  EndPngPage();
  return true;
}

bool DrawCalibrationHydrograph(const CellHydrograph& cell, const CivilDate& start) {
  DrawHydrograph(cell.picturePath, cell, start);
  return true;
}

}  // namespace runoff
