/*
 * Compares two boxes in degrees, the extent of the rain grid and that of the study area, and
 * counts the area's cells that lie too far from the rain. MeasureRainCover does the arithmetic on
 * the run's parameters, RainCoverText words a result, and RainCoverProblem joins the two into a
 * message that stays empty when no cell is left out. No state is kept between calls.
 */
#include "rain_cover.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "model_geometry.h"

namespace runoff {

namespace {

// Cells of a row (or column) of count cells from corner whose centres lie within
// [low, high].
std::int64_t CentresWithin(double corner, int count, double low, double high) {
  // Tests each cell's centre, half a cell in from its lower edge, with both limits included. A
  // count of zero or less gives 0.
  std::int64_t within = 0;
  for (int k = 0; k < count; ++k) {
    const double centre = corner + (k + 0.5) / kCellsPerDegree;
    within += centre >= low && centre <= high;
  }
  return within;
}

std::string Span(const char* axis, double from, double to) {
  char text[96];
  std::snprintf(text, sizeof text, "%s %g to %g", axis, from, to);
  return text;
}

}  // namespace

RainCover MeasureRainCover(const RunParameters& p) {
  RainCover cover;
  cover.spacingX = std::fabs(p.inputCellSizeX);
  cover.spacingY = std::fabs(p.inputCellSizeY);
  // The south-west values are the centre of a point, so the extent starts half a spacing before
  // it: 4 columns from 10 at a spacing of 0.5 reach from 9.75 to 11.75.
  cover.rain.west = p.inputSouthWestLongitude - cover.spacingX / 2;
  cover.rain.east = p.inputSouthWestLongitude + (p.inputColumns - 0.5) * cover.spacingX;
  cover.rain.south = p.inputSouthWestLatitude - cover.spacingY / 2;
  cover.rain.north = p.inputSouthWestLatitude + (p.inputRows - 0.5) * cover.spacingY;
  cover.area.west = double(p.areaSouthWestLongitude);
  cover.area.east = cover.area.west + p.areaColumns / kCellsPerDegree;
  cover.area.south = double(p.areaSouthWestLatitude);
  cover.area.north = cover.area.south + p.areaRows / kCellsPerDegree;
  // Widened to 64 bits before multiplying, so a large area cannot overflow int; negative sizes
  // count as none.
  cover.cells = std::int64_t(std::max(p.areaColumns, 0)) * std::max(p.areaRows, 0);
  // No points, or one (uniform rain): nothing to measure.
  if (p.inputColumns <= 0 || p.inputRows <= 0 || (p.inputColumns == 1 && p.inputRows == 1)) return cover;
  const std::int64_t columns = CentresWithin(cover.area.west, p.areaColumns, cover.rain.west - cover.spacingX,
                                             cover.rain.east + cover.spacingX);
  const std::int64_t rows = CentresWithin(cover.area.south, p.areaRows, cover.rain.south - cover.spacingY,
                                          cover.rain.north + cover.spacingY);
  // A cell is covered when its column and its row both are, so the covered cells are a product: 8
  // of 10 columns and 9 of 10 rows leave 100 - 72 = 28 uncovered.
  cover.uncovered = cover.cells - columns * rows;
  return cover;
}

std::string RainCoverText(const RainCover& cover) {
  char spacing[64];
  std::snprintf(spacing, sizeof spacing, "%g x %g degrees", cover.spacingX, cover.spacingY);
  return "the rain grid (" + Span("longitude", cover.rain.west, cover.rain.east) + ", " +
         Span("latitude", cover.rain.south, cover.rain.north) + ") does not cover the study area (" +
         Span("longitude", cover.area.west, cover.area.east) + ", " +
         Span("latitude", cover.area.south, cover.area.north) + "): " + std::to_string(cover.uncovered) +
         " of " + std::to_string(cover.cells) + " cells lie more than one rain spacing (" + spacing +
         ") outside it";
}

std::string RainCoverProblem(const RunParameters& parameters) {
  const RainCover cover = MeasureRainCover(parameters);
  if (cover.uncovered == 0) return {};
  return RainCoverText(cover) + "; write the rain of this area with prepare_rain or make_storm";
}

}  // namespace runoff
