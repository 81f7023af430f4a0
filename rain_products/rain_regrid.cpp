/*
 * Turns rain fields on a file's own grid into frames on the run's latitude/longitude grid, in two
 * stages. PlanRainRegrid works once per grid: it resolves the mode, lays out the target grid and
 * records which file columns and rows to read and with what weights, or sets up a warp for
 * projected sources. RegridRainStep then runs per time step with that plan: it reads the window,
 * replaces missing values by 0 and forms weighted means, first along longitude, then along
 * latitude. The plan must come from a source on the same grid, which SameRainGrid tests.
 */
#include "rain_regrid.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

#include "rain_warp.h"
#include "parameter_file.h"
#include "stop.h"

namespace runoff {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Coordinates stored in single precision (5.95 as 5.9499998) are snapped to the
// nearest whole arc-second when they lie within that precision of it, so that the
// rain grid's spacing and corner read as they were meant (all the products' grids are
// whole arc-seconds: 0.25, 0.1, 0.05 degrees, 30").
double Snapped(double degrees, double tolerance) {
  // Worked example: 5.9499998 * 3600 = 21419.99928 rounds to 21420, and 21420 / 3600 = 5.95. The
  // value is 2e-7 away, so it is replaced only if the tolerance is at least that large.
  const double snapped = std::round(degrees * 3600.0) / 3600.0;
  return std::abs(snapped - degrees) <= tolerance ? snapped : degrees;
}

std::string Degrees(double value) { return FormatDegrees(value); }

// The file indices sorted by their coordinate: ascending, or descending.
std::vector<int> SortedIndices(const std::vector<double>& coordinates, bool ascending) {
  std::vector<int> order(coordinates.size());
  std::iota(order.begin(), order.end(), 0);
  // The sort is stable, so points with equal coordinates keep their file order.
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    return ascending ? coordinates[a] < coordinates[b] : coordinates[a] > coordinates[b];
  });
  return order;
}

// One coordinate axis in sorted order, whatever order the file stores it in. Sorted point k has
// its cell between edge[k] and edge[k + 1]; index[k] leads back to the file. On a descending axis
// edge[k] is the larger of the two.
struct SortedAxis {
  std::vector<int> index;       // file index of each sorted point
  std::vector<double> centre;   // its coordinate
  std::vector<double> edge;     // size + 1 cell edges, in the sorted direction
  double spacing = 0.0;         // mean distance of the centres (positive)
  bool regular = false;
};

// Builds the sorted axis from raw file coordinates. Fewer than two points stop the program, since
// edges and spacing come from the distances between neighbours.
SortedAxis SortAxis(const std::vector<double>& coordinates, bool ascending, const std::string& path,
                    const char* name) {
  SortedAxis axis;
  if (coordinates.size() < 2) {
    Stop(path + " has " + std::to_string(coordinates.size()) + " " + name +
         " points; at least two are needed to know the cell size");
  }
  axis.index = SortedIndices(coordinates, ascending);
  // Tolerance: the rounding of a coordinate stored in single precision.
  for (int i : axis.index) {
    const double c = coordinates[static_cast<std::size_t>(i)];
    // At 100 degrees the tolerance is about 1.2e-5 degrees, well below half an arc-second
    // (1.4e-4), so a coordinate that is clearly off the arc-second grid stays as stored.
    axis.centre.push_back(Snapped(c, 1.2e-7 * std::abs(c) + 1e-9));
  }
  const std::size_t n = axis.centre.size();
  axis.spacing = std::abs(axis.centre[n - 1] - axis.centre[0]) / static_cast<double>(n - 1);
  axis.spacing = Snapped(axis.spacing, 1e-9 * axis.spacing);
  // Written as a negated comparison so that a NaN spacing stops here too, not only zero.
  if (!(axis.spacing > 0.0)) Stop(path + ": the " + std::string(name) + " points coincide");
  axis.regular = true;
  for (std::size_t k = 0; k < n; ++k) {
    // Each centre is compared with its place on an even grid from the first centre, so small
    // errors cannot add up unseen. Centres 0, 1, 3 have mean spacing 1.5; the second should lie at
    // 1.5, so the axis is irregular. PlanSourcePoints refuses such an axis; PlanConservative takes
    // it, as it works from the edges.
    const double expected = axis.centre[0] + (ascending ? 1.0 : -1.0) * static_cast<double>(k) * axis.spacing;
    if (std::abs(axis.centre[k] - expected) > 1e-3 * axis.spacing) axis.regular = false;
  }
  axis.edge.resize(n + 1);
  for (std::size_t k = 1; k < n; ++k) axis.edge[k] = (axis.centre[k - 1] + axis.centre[k]) / 2;
  // The end cells have a neighbour on one side only, so they reach as far outward as half the
  // distance to it. Centres 0, 1, 3 give edges -0.5, 0.5, 2, 4. The signed differences make the
  // same formula serve descending axes.
  axis.edge[0] = axis.centre[0] - (axis.centre[1] - axis.centre[0]) / 2;
  axis.edge[n] = axis.centre[n - 1] + (axis.centre[n - 1] - axis.centre[n - 2]) / 2;
  return axis;
}

// Tests the outer edges, not the centres: 1440 centres from 0 to 359.75 span only 359.75 degrees,
// but their edges run from -0.125 to 359.875, which is 360.
bool SpansGlobe(const SortedAxis& longitude) {
  return std::abs(std::abs(longitude.edge.back() - longitude.edge.front()) - 360.0) <=
         1e-3 * longitude.spacing;
}

// Expects x sorted ascending and y descending, as both planners sort them; the order in which the
// edges are printed depends on it.
[[noreturn]] void StopUncovered(const RainSource& source, const SortedAxis& x, const SortedAxis& y,
                                const StudyAreaEdges& area) {
  Stop(source.path + " does not cover the study area (longitudes " + Degrees(area.west) + " to " +
       Degrees(area.east) + ", latitudes " + Degrees(area.south) + " to " + Degrees(area.north) +
       "): its cells cover longitudes " + Degrees(x.edge.front()) + " to " + Degrees(x.edge.back()) +
       " and latitudes " + Degrees(y.edge.back()) + " to " + Degrees(y.edge.front()));
}

// The shift (0, 360 or -360 degrees, added to the study area's longitudes) under which
// the file covers [west, east]; the globe covers any range at shift 0.
bool CoveringShift(const SortedAxis& x, double west, double east, double& shift) {
  // A globe needs no shift because the callers wrap around themselves: PlanSourcePoints by taking
  // column numbers modulo the column count, PlanConservative by trying copies of each cell 360
  // degrees apart.
  if (SpansGlobe(x)) {
    shift = 0.0;
    return true;
  }
  // A file from 180 to 300 degrees east covers an area from -100 to -80 at shift 360, where it
  // becomes 260 to 280. The whole range must fit under a single shift. When none fits, shift is
  // left as it was.
  for (double s : {0.0, 360.0, -360.0}) {
    if (west + s >= x.edge.front() - 1e-9 * x.spacing && east + s <= x.edge.back() + 1e-9 * x.spacing) {
      shift = s;
      return true;
    }
  }
  return false;
}

// Plans a crop without resampling: each grid column and row gets a single term of weight 1, so the
// weighted means later just copy values.
void PlanSourcePoints(RainRegrid& plan, const RainSource& source, const StudyAreaEdges& area) {
  const SortedAxis x = SortAxis(source.longitudes, true, source.path, "longitude");
  const SortedAxis y = SortAxis(source.latitudes, false, source.path, "latitude");
  if (!x.regular || !y.regular) {
    Stop(source.path + " is not a regular grid; take its rain onto one with --grid study or "
                       "--grid DEGREES");
  }
  const double dx = x.spacing;
  const double dy = y.spacing;
  const double x0 = x.centre.front();
  const double y0 = y.centre.front();
  const long n = static_cast<long>(x.centre.size());
  const long m = static_cast<long>(y.centre.size());
  // The cells that hold the centres of the study area's first and last cells.
  const double westCentre = area.west + area.cellSize / 2;
  // Centres are tested, not the area's outer edges, so a file may end up to half a study cell
  // short of the area and still serve.
  const double eastCentre = area.east - area.cellSize / 2;
  const double northCentre = area.north - area.cellSize / 2;
  const double southCentre = area.south + area.cellSize / 2;
  double shift = 0.0;
  if (!CoveringShift(x, westCentre, eastCentre, shift)) StopUncovered(source, x, y, area);
  // Adding 0.5 before the floor picks the nearest centre, hence the cell that holds the point.
  // With x0 = 0, dx = 0.25 and a point at 10.2: 40.8 + 0.5 = 41.3 gives column 41, centre 10.25,
  // whose cell runs from 10.125 to 10.375.
  long first = static_cast<long>(std::floor((westCentre + shift - x0) / dx + 0.5));
  long last = static_cast<long>(std::floor((eastCentre + shift - x0) / dx + 0.5));
  long top = static_cast<long>(std::floor((y0 - northCentre) / dy + 0.5));
  long bottom = static_cast<long>(std::floor((y0 - southCentre) / dy + 0.5));
  // Latitude does not wrap, so a row outside the file stops the run. This must come before the
  // margin is added below, which clamps the rows and would hide the shortfall.
  if (top < 0 || bottom > m - 1) StopUncovered(source, x, y, area);
  // One point around, where the file has it.
  const bool globe = SpansGlobe(x);
  // On a globe first may become -1 and last may pass n - 1; the loop below wraps them. Last is
  // capped at first + n - 1 so that no file column enters the window twice.
  first = globe ? first - 1 : std::max(0L, first - 1);
  last = globe ? std::min(last + 1, first + n - 1) : std::min(n - 1, last + 1);
  top = std::max(0L, top - 1);
  bottom = std::min(m - 1, bottom + 1);

  plan.grid.columns = static_cast<int>(last - first + 1);
  plan.grid.rows = static_cast<int>(bottom - top + 1);
  plan.grid.cellSizeX = dx;
  plan.grid.cellSizeY = dy;
  // West edge of the first column, hence the half cell, with the shift taken off again so that the
  // grid is in the study area's longitudes. With x0 = 0.125, dx = 0.25, first = 40 and no shift it
  // is 0.125 + 39.5 * 0.25 = 10.
  plan.grid.westLongitude = x0 + (static_cast<double>(first) - 0.5) * dx - shift;
  plan.grid.northLatitude = y0 - (static_cast<double>(top) - 0.5) * dy;
  for (long k = first; k <= last; ++k) {
    // The remainder of a negative number is negative in C++, so n is added and the remainder taken
    // again: k = -1 with n = 1440 gives column 1439.
    plan.windowColumns.push_back(x.index[static_cast<std::size_t>(((k % n) + n) % n)]);
    plan.columnTerms.push_back({{static_cast<int>(k - first), 1.0}});
  }
  const int yA = y.index[static_cast<std::size_t>(top)];
  const int yB = y.index[static_cast<std::size_t>(bottom)];
  // A file stored from the south has its larger index at the top, so the smaller of the two ends
  // starts the window. Rows 10 to 20 from the north of 180 are then file rows 169 to 159: yFirst
  // is 159 and the first grid row reads position 10.
  plan.yFirst = std::min(yA, yB);
  plan.yCount = plan.grid.rows;
  for (long j = top; j <= bottom; ++j) {
    plan.rowTerms.push_back({{y.index[static_cast<std::size_t>(j)] - plan.yFirst, 1.0}});
  }
}

// The stack's own grid, whole, as rain stacks of earlier runs were taken: a stack that
// falls short of the study area is used with a note.
void PlanWholeStack(RainRegrid& plan, const RainSource& source, const StudyAreaEdges& area) {
  const double* t = source.transform;
  RainStack& grid = plan.grid;
  grid.columns = source.width;
  grid.rows = source.height;
  grid.westLongitude = t[0];
  grid.cellSizeX = t[1];
  // A positive row step means that the file's first row is the southernmost. With t[3] = 10, t[5]
  // = 0.25 and 40 rows, the north edge is 10 + 40 * 0.25 = 20, and grid row 0 reads file row 39.
  const bool northUp = t[5] < 0.0;
  grid.cellSizeY = northUp ? -t[5] : t[5];
  grid.northLatitude = northUp ? t[3] : t[3] + source.height * t[5];
  for (int c = 0; c < grid.columns; ++c) {
    plan.windowColumns.push_back(c);
    plan.columnTerms.push_back({{c, 1.0}});
  }
  plan.yFirst = 0;
  plan.yCount = grid.rows;
  for (int r = 0; r < grid.rows; ++r) plan.rowTerms.push_back({{northUp ? r : grid.rows - 1 - r, 1.0}});
  const double south = grid.northLatitude - grid.rows * grid.cellSizeY;
  const double east = grid.westLongitude + grid.columns * grid.cellSizeX;
  if (grid.westLongitude > area.west || east < area.east || south > area.south ||
      grid.northLatitude < area.north) {
    plan.note = "Note: the rain grid does not cover the whole study area; cells outside it take the "
                "rain of the nearest point on its edge";
  }
}

// Anchors the grid at the area's north-west corner, so whatever does not divide evenly sticks out
// to the east and south.
void RegularGridOverArea(RainStack& grid, const StudyAreaEdges& area, double spacing) {
  grid.cellSizeX = spacing;
  grid.cellSizeY = spacing;
  grid.westLongitude = area.west;
  grid.northLatitude = area.north;
  // Rounds up so that the area is fully covered: 1 degree at spacing 0.3 gives 4 columns reaching
  // 1.2 degrees. The 1e-6 keeps rounding noise, such as a ratio of 10.0000000001, from adding an
  // eleventh column.
  grid.columns = std::max(1, static_cast<int>(std::ceil((area.east - area.west) / spacing - 1e-6)));
  grid.rows = std::max(1, static_cast<int>(std::ceil((area.north - area.south) / spacing - 1e-6)));
}

// Finds the overlaps of every grid cell with the source cells, separately for longitude and
// latitude. The grid must already be set in the plan.
void PlanConservative(RainRegrid& plan, const RainSource& source, const StudyAreaEdges& area) {
  const SortedAxis x = SortAxis(source.longitudes, true, source.path, "longitude");
  const SortedAxis y = SortAxis(source.latitudes, false, source.path, "latitude");
  const RainStack& grid = plan.grid;
  const double gridEast = grid.westLongitude + grid.columns * grid.cellSizeX;
  const double gridSouth = grid.northLatitude - grid.rows * grid.cellSizeY;
  StudyAreaEdges covered = area;
  // Coverage is required up to the grid's own edges, which can lie beyond the study area because
  // the cell counts are rounded up.
  covered.east = gridEast;
  covered.south = gridSouth;
  double shift = 0.0;
  if (!CoveringShift(x, grid.westLongitude, gridEast, shift)) StopUncovered(source, x, y, covered);
  const bool globe = SpansGlobe(x);
  // Window position of each file column, or -1 while unused. It lets neighbouring grid cells share
  // a source column that is read only once.
  std::vector<int> position(static_cast<std::size_t>(source.width), -1);
  const std::size_t n = x.centre.size();
  for (int c = 0; c < grid.columns; ++c) {
    const double a = grid.westLongitude + c * grid.cellSizeX + shift;
    const double b = a + grid.cellSizeX;
    std::vector<AxisTerm> terms;
    double total = 0.0;
    // On a globe with edges from 0 to 360, a grid cell from -10 to -9.5 overlaps the source cells
    // at 350 to 350.5 through the copy moved by -360.
    for (double copy : globe ? std::vector<double>{-360.0, 0.0, 360.0} : std::vector<double>{0.0}) {
      for (std::size_t k = 0; k < n; ++k) {
        const double overlap =
            std::min(b, x.edge[k + 1] + copy) - std::max(a, x.edge[k] + copy);
        if (!(overlap > 0.0)) continue;
        int& p = position[static_cast<std::size_t>(x.index[k])];
        if (p < 0) {
          p = static_cast<int>(plan.windowColumns.size());
          plan.windowColumns.push_back(x.index[k]);
        }
        terms.push_back({p, overlap});
        total += overlap;
      }
    }
    // The overlaps must add up to the full cell width; a cell only partly covered would otherwise
    // get the mean of the covered part without notice.
    if (std::abs(total - grid.cellSizeX) > 1e-6 * grid.cellSizeX) StopUncovered(source, x, y, covered);
    plan.columnTerms.push_back(std::move(terms));
  }
  const std::size_t m = y.centre.size();
  std::vector<double> north(m + 1);
  // A grid with a centre on the pole has an edge beyond it: 90 with spacing 0.25 gives 90.125.
  // Clamping to 90 keeps the sine difference the true area of that cap.
  for (std::size_t j = 0; j <= m; ++j) north[j] = std::clamp(y.edge[j], -90.0, 90.0);
  int low = source.height, high = -1;
  std::vector<std::vector<std::pair<int, double>>> rows;
  for (int r = 0; r < grid.rows; ++r) {
    const double top = grid.northLatitude - r * grid.cellSizeY;
    const double bottom = top - grid.cellSizeY;
    std::vector<std::pair<int, double>> terms;
    double total = 0.0;
    for (std::size_t j = 0; j < m; ++j) {
      const double hi = std::min(top, north[j]);
      const double lo = std::max(bottom, north[j + 1]);
      if (!(hi > lo)) continue;
      total += hi - lo;
      const int file = y.index[j];
      low = std::min(low, file);
      high = std::max(high, file);
      // The area of a latitude band on the sphere goes with the difference of the sines: 0 to 30
      // degrees weighs 0.5, as much as 30 to 90. The coverage total above stays in degrees, to
      // compare with the cell size.
      terms.push_back({file, std::sin(hi * kPi / 180.0) - std::sin(lo * kPi / 180.0)});
    }
    if (std::abs(total - grid.cellSizeY) > 1e-6 * grid.cellSizeY) StopUncovered(source, x, y, covered);
    rows.push_back(std::move(terms));
  }
  // Only now is the lowest file row known, so the terms, kept with file rows until here, are moved
  // to positions within the window.
  plan.yFirst = low;
  plan.yCount = high - low + 1;
  for (const auto& terms : rows) {
    std::vector<AxisTerm> shifted;
    for (const auto& [file, weight] : terms) shifted.push_back({file - low, weight});
    plan.rowTerms.push_back(std::move(shifted));
  }
}

}  // namespace

RainRegrid PlanRainRegrid(const RainSource& source, const StudyAreaEdges& area,
                          const RainGridChoice& choice) {
  RainRegrid plan;
  RainGridMode mode = choice.mode;
  if (mode == RainGridMode::Default) {
    // Projected sources never default to Whole, even without a time axis, because their grid is
    // not in degrees. The resolved mode is what the plan stores.
    mode = !source.hasTimeAxis && source.geometry == RainGeometry::LatLon ? RainGridMode::Whole
           : source.geometry == RainGeometry::Projected                  ? RainGridMode::Study
                                                                         : RainGridMode::Source;
  }
  plan.mode = mode;
  if (source.geometry == RainGeometry::Projected) {
    if (mode == RainGridMode::Source || mode == RainGridMode::Whole) {
      Stop(source.path + " is in projected coordinates (" + source.projectionName +
           "); its rain is warped onto a latitude/longitude grid: --grid study or --grid DEGREES");
    }
    RegularGridOverArea(plan.grid, area, mode == RainGridMode::Study ? area.cellSize : choice.degrees);
    // A warped plan has no window columns or terms; RegridRainStep must test for the warp before
    // using them.
    plan.warp = PlanRainWarp(source, plan.grid);
    return plan;
  }
  if (mode == RainGridMode::Whole) {
    PlanWholeStack(plan, source, area);
  } else if (mode == RainGridMode::Source) {
    PlanSourcePoints(plan, source, area);
  } else {
    RegularGridOverArea(plan.grid, area, mode == RainGridMode::Study ? area.cellSize : choice.degrees);
    PlanConservative(plan, source, area);
  }
  return plan;
}

namespace {

// Weighted means of the window (width x yCount) onto the rain grid, along longitude
// first; a single term of weight 1 copies the value.
void WeightedMeans(const RainRegrid& regrid, const std::vector<double>& window, int width,
                   std::vector<double>& frame) {
  const RainStack& grid = regrid.grid;
  frame.assign(static_cast<std::size_t>(grid.columns) * grid.rows, 0.0);
  std::vector<double> along(static_cast<std::size_t>(regrid.yCount) * grid.columns);
  // The weights are divided out here, so the plan need not normalise them. Values 2 and 4 with
  // overlaps 0.1 and 0.15 give (0.2 + 0.6) / 0.25 = 3.2. The planners ensure that no sum of
  // weights is zero.
  std::vector<double> columnWeight(static_cast<std::size_t>(grid.columns));
  for (int c = 0; c < grid.columns; ++c) {
    for (const AxisTerm& term : regrid.columnTerms[static_cast<std::size_t>(c)]) columnWeight[c] += term.weight;
  }
  for (int y = 0; y < regrid.yCount; ++y) {
    const double* row = window.data() + static_cast<std::size_t>(y) * width;
    for (int c = 0; c < grid.columns; ++c) {
      double sum = 0.0;
      for (const AxisTerm& term : regrid.columnTerms[static_cast<std::size_t>(c)]) {
        sum += term.weight * row[term.position];
      }
      along[static_cast<std::size_t>(y) * grid.columns + c] = sum / columnWeight[c];
    }
  }
  for (int r = 0; r < grid.rows; ++r) {
    const std::vector<AxisTerm>& terms = regrid.rowTerms[static_cast<std::size_t>(r)];
    double rowWeight = 0.0;
    for (const AxisTerm& term : terms) rowWeight += term.weight;
    double* out = frame.data() + static_cast<std::size_t>(r) * grid.columns;
    for (const AxisTerm& term : terms) {
      const double* in = along.data() + static_cast<std::size_t>(term.position) * grid.columns;
      for (int c = 0; c < grid.columns; ++c) out[c] += term.weight * in[c];
    }
    for (int c = 0; c < grid.columns; ++c) out[c] /= rowWeight;
  }
}

}  // namespace

void RegridRainStep(RainFileCursor& cursor, const RainSource& source, int step,
                    const RainRegrid& regrid, std::vector<double>& frame, std::int64_t& missing) {
  std::vector<double> shares;
  RegridRainStep(cursor, source, step, regrid, frame, missing, shares);
}

// Adds to the caller's missing count without resetting it, so it can run over many steps;
// missingShares is cleared on each call. The count is of grid points for warped sources and of
// source values in the window otherwise.
void RegridRainStep(RainFileCursor& cursor, const RainSource& source, int step,
                    const RainRegrid& regrid, std::vector<double>& frame, std::int64_t& missing,
                    std::vector<double>& missingShares) {
  const RainStack& grid = regrid.grid;
  const std::size_t cells = static_cast<std::size_t>(grid.columns) * grid.rows;
  missingShares.clear();
  std::vector<double> values;
  if (regrid.warp) {
    frame.assign(cells, 0.0);
    ReadRainWindow(cursor, source, step, {0, source.width, 0, source.height}, values);
    WarpRainFrame(*regrid.warp, values, frame);
    for (std::size_t i = 0; i < cells; ++i) {
      double& value = frame[i];
      // After the warp a grid point is either missing or not, so its share is 1 or 0, without
      // fractions.
      if (std::isnan(value) || value < 0.0) {
        value = 0.0;
        ++missing;
        if (missingShares.empty()) missingShares.assign(cells, 0.0);
        missingShares[i] = 1.0;
      }
    }
    return;
  }
  // The window, read in runs of consecutive file columns; a mask of the values
  // taken as 0, for the share of the grid they fill.
  const int width = static_cast<int>(regrid.windowColumns.size());
  std::vector<double> window(static_cast<std::size_t>(width) * regrid.yCount);
  std::vector<double> mask;
  // A window that wraps, such as columns 1438, 1439, 0, 1, is read as two runs: two columns from
  // 1438, then two from 0.
  for (int begin = 0; begin < width;) {
    int end = begin + 1;
    while (end < width && regrid.windowColumns[end] == regrid.windowColumns[end - 1] + 1) ++end;
    ReadRainWindow(cursor, source, step,
                   {regrid.windowColumns[begin], end - begin, regrid.yFirst, regrid.yCount}, values);
    for (int y = 0; y < regrid.yCount; ++y) {
      for (int x = begin; x < end; ++x) {
        // The values just read are packed at the width of the run, while window and mask use the
        // full window width; hence the two different row strides.
        double value = values[static_cast<std::size_t>(y) * (end - begin) + (x - begin)];
        if (std::isnan(value) || value < 0.0) {
          value = 0.0;
          ++missing;
          // The mask is made at the first missing value, so a complete step skips the second
          // averaging and leaves missingShares empty.
          if (mask.empty()) mask.assign(window.size(), 0.0);
          mask[static_cast<std::size_t>(y) * width + x] = 1.0;
        }
        window[static_cast<std::size_t>(y) * width + x] = value;
      }
    }
    begin = end;
  }
  WeightedMeans(regrid, window, width, frame);
  // Each point's share of missing source area, the same means as the rain's.
  if (!mask.empty()) WeightedMeans(regrid, mask, width, missingShares);
}

bool SameRainGrid(const RainSource& a, const RainSource& b) {
  if (a.geometry != b.geometry || a.width != b.width || a.height != b.height) return false;
  if (a.geometry == RainGeometry::Projected) {
    for (int i = 0; i < 6; ++i) {
      // The tolerance grows with the coefficient: for a pixel size of 1000 it is 1e-6 * 1001,
      // about 0.001. The added 1 keeps it above zero for coefficients of 0.
      if (std::abs(a.transform[i] - b.transform[i]) > 1e-6 * (1.0 + std::abs(a.transform[i]))) return false;
    }
    // Compared as text, so one projection written in two ways counts as two grids.
    return a.projection == b.projection;
  }
  auto same = [](const std::vector<double>& p, const std::vector<double>& q) {
    // A single point has no spacing, so 1 degree stands in and a division by zero is avoided. Both
    // lists must be equally long, as q is read at the indices of p.
    const double cell = p.size() > 1 ? std::abs(p.back() - p.front()) / (p.size() - 1) : 1.0;
    for (std::size_t i = 0; i < p.size(); ++i) {
      if (std::abs(p[i] - q[i]) > 1e-6 * cell) return false;
    }
    return true;
  };
  return same(a.longitudes, b.longitudes) && same(a.latitudes, b.latitudes);
}

RainGridChoice GridChoiceOf(const GridOption& option) {
  switch (option.request) {
    case GridRequest::Source: return {RainGridMode::Source, 0.0};
    case GridRequest::Study: return {RainGridMode::Study, 0.0};
    case GridRequest::Degrees: return {RainGridMode::Degrees, option.degrees};
    case GridRequest::Default: break;
  }
  // The Default mode, which PlanRainRegrid later resolves from the source's geometry and time
  // axis.
  return {};
}

}  // namespace runoff
