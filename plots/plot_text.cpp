/*
 * Passes each text to PLplot, then appends a copy to the recorder if one is set; that vector is
 * not owned here and must stay alive until another recorder or nullptr replaces it.
 */
#include "plot_text.h"

#include <plplot.h>

namespace runoff {

namespace {

std::vector<PlotText>* recorded = nullptr;

}  // namespace

void RecordPlotTexts(std::vector<PlotText>* recorder) { recorded = recorder; }

void SideText(const char* side, double disp, double position, double just, const std::string& text) {
  plmtex(side, disp, position, just, text.c_str());
  if (recorded != nullptr) recorded->push_back({side, position, 0, text});
}

void PointText(double x, double y, double dx, double dy, double just, const std::string& text) {
  plptex(x, y, dx, dy, just, text.c_str());
  if (recorded != nullptr) recorded->push_back({"world", x, y, text});
}

}  // namespace runoff
