// The texts the pictures hand to PLplot (axis labels, tick labels, titles, labels
// beside lines), through one place, so that what a picture says can be read back:
// a recorder, when one is set, keeps every text with where it went. The tests read
// the labels of the pictures so, since a PNG keeps them only as pixels.
#pragma once

#include <string>
#include <vector>

namespace runoff {

struct PlotText {
  std::string side;  // PLplot's side and options ("b", "l", "rv", ...), or "world" for a point
  double position = 0;  // along the side (0 to 1), or the point's x
  double height = 0;    // the point's y (world texts)
  std::string text;
};

// Texts from now on are appended to recorder (nullptr: none kept).
void RecordPlotTexts(std::vector<PlotText>* recorder);

// plmtex: text at a side of the viewport, disp character heights off it, at
// position along it, justified by just (0 left, 0.5 centre, 1 right).
void SideText(const char* side, double disp, double position, double just, const std::string& text);
// plptex: text at the world point (x, y), written along (dx, dy).
void PointText(double x, double y, double dx, double dy, double just, const std::string& text);

}  // namespace runoff
