#include "map_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <plplot.h>

#include "model_geometry.h"
#include "plot_page.h"
#include "plot_text.h"

namespace runoff {

namespace {

constexpr int kMapWidth = 900;
constexpr double kMapShare = 0.66;  // of the page width, for the map itself

double GroundAspect(const MapPicture& map) {
  const double middle = (map.south + map.rows * kCellDegrees / 2) * 3.141592653589793 / 180;
  return map.rows / (map.columns * std::cos(middle));
}

// Light yellow through green and blue to dark violet: light colours for small
// discharges, so that rivers stand out dark against the slopes.
void SetDischargeColours() {
  PLFLT positions[5] = {0.0, 0.25, 0.5, 0.75, 1.0};
  PLFLT red[5] = {1.00, 0.60, 0.20, 0.13, 0.20};
  PLFLT green[5] = {1.00, 0.85, 0.62, 0.30, 0.04};
  PLFLT blue[5] = {0.80, 0.62, 0.76, 0.66, 0.38};
  plscmap1n(256);
  plscmap1l(1, 5, positions, red, green, blue, nullptr);
}

void ScaleLabel(PLINT, PLFLT position, char* label, PLINT length, PLPointer data) {
  const ColourScale& scale = *static_cast<const ColourScale*>(data);
  double discharge = ScaleDischarge(scale, position);
  if (std::fabs(discharge) < 1e-12) discharge = 0;
  std::snprintf(label, static_cast<std::size_t>(length), "%.3g", discharge);
}

void DrawColourBar(const ColourScale& scale, const std::string& unit) {
  const PLFLT low = ScalePosition(scale, scale.minimum);
  const PLFLT high = ScalePosition(scale, scale.maximum);
  PLINT labelOptions[1] = {PL_COLORBAR_LABEL_TOP};
  const char* labels[1] = {unit.c_str()};
  const char* axisOptions[1] = {"bcvtmo"};
  PLFLT ticks[1] = {0};
  PLINT subticks[1] = {0};
  PLINT valueCounts[1] = {2};
  PLFLT range[2] = {low, high};
  const PLFLT* values[1] = {range};
  PLFLT width = 0, height = 0;
  // The bar's tick labels are discharges, not positions on the scale.
  plslabelfunc(ScaleLabel, const_cast<ColourScale*>(&scale));
  plcolorbar(&width, &height, PL_COLORBAR_IMAGE | PL_COLORBAR_LABEL_TOP,
             PL_POSITION_RIGHT | PL_POSITION_OUTSIDE | PL_POSITION_VIEWPORT, 0.04, 0, 0.05, 0.9,
             kWhite, kBlack, 1, 0, 0, 0, 0, 1, labelOptions, labels, 1, axisOptions, ticks,
             subticks, valueCounts, values);
  plslabelfunc(nullptr, nullptr);
}

void DrawSegments(const std::vector<MapSegment>& segments) {
  for (const MapSegment& s : segments) {
    PLFLT x[2] = {s.x0, s.x1}, y[2] = {s.y0, s.y1};
    plline(2, x, y);
  }
}

// The rivers thin and blue, the basin outline black above them, the gauges as red
// dots on top.
void DrawOverlay(const MapOverlay& overlay) {
  plcol0(kSimulatedBlue);
  plwidth(1.2);
  DrawSegments(overlay.rivers);
  plcol0(kBlack);
  plwidth(1.6);
  DrawSegments(overlay.outline);
  plwidth(1);
  for (const MapPoint& gauge : overlay.gauges) {
    PLFLT x[1] = {gauge.x}, y[1] = {gauge.y};
    plcol0(kObservedRed);
    plssym(0, 1.6);
    plpoin(1, x, y, 17);
  }
  plssym(0, 1.0);
}

}  // namespace

void MapPictureSize(const MapPicture& map, int& width, int& height) {
  width = kMapWidth;
  const double mapHeight = kMapWidth * kMapShare * GroundAspect(map);
  height = static_cast<int>(std::clamp(mapHeight / 0.84, 420.0, 1400.0));
}

void DrawDischargeMap(const std::string& path, const MapPicture& map) {
  const double east = map.west + map.columns * kCellDegrees;
  const double north = map.south + map.rows * kCellDegrees;
  // The image in PLplot's order, x (west to east) first. Without a transformation
  // plimagefr takes the values as the corners of an (nx - 1) x (ny - 1) mesh, so a
  // row and a column without data close the last cells. Cells without data lie below
  // the scale and are left out, so the grey underneath shows.
  const PLFLT low = ScalePosition(map.scale, map.scale.minimum);
  const PLFLT high = ScalePosition(map.scale, map.scale.maximum);
  const PLFLT left = low - 1e300;
  const std::size_t meshRows = std::size_t(map.rows) + 1, meshColumns = std::size_t(map.columns) + 1;
  std::vector<PLFLT> cells(meshRows * meshColumns, left);
  std::vector<const PLFLT*> columns(meshColumns);
  for (std::size_t c = 0; c < meshColumns; ++c) {
    PLFLT* column = cells.data() + c * meshRows;
    columns[c] = column;
    if (c == std::size_t(map.columns)) continue;
    for (std::size_t r = 0; r < std::size_t(map.rows); ++r) {
      const float value = map.values[r * std::size_t(map.columns) + c];
      if (value >= 0) column[r] = ScalePosition(map.scale, value);
    }
  }

  int width = 0, height = 0;
  MapPictureSize(map, width, height);
  BeginPngPage(path, width, height);
  SetDischargeColours();
  plschr(0, 0.85);
  plvpas(0.13, 0.13 + kMapShare, 0.08, 0.90, GroundAspect(map));
  plwind(map.west, east, map.south, north);
  plcol0(kNoDataGrey);
  PLFLT frameX[4] = {map.west, east, east, map.west};
  PLFLT frameY[4] = {map.south, map.south, north, north};
  plfill(4, frameX, frameY);
  plimagefr(columns.data(), static_cast<PLINT>(meshColumns), static_cast<PLINT>(meshRows), map.west, east, map.south, north, low, high,
            low, high, nullptr, nullptr);
  DrawOverlay(map.overlay);
  plcol0(kBlack);
  plbox("bcnst", 0, 0, "bcnstv", 0, 0);
  SideText("b", 3.0, 0.5, 0.5, "longitude (degrees east)");
  SideText("l", 4.2, 0.5, 0.5, "latitude (degrees north)");
  SideText("t", 1.5, 0.5, 0.5, map.title);
  DrawColourBar(map.scale, map.unit);
  EndPngPage();
}

}  // namespace runoff
