/*
 * Weighs each rain point by the area of the study cells that take their rain from it, then sums
 * volume and finds the largest hourly amount. StartRainSummary fixes the weights once from the
 * grid and the area; AddRainHour then adds a frame per hour, and RainSummaryText turns the totals
 * into one line. The frames and the text must use the same grid as the start, since points are
 * known only by their index.
 */
#include "rain_summary.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "model_geometry.h"
#include "parameter_file.h"

namespace runoff {

namespace {

// The rain-grid index whose cell holds the coordinate, which on a regular grid is the
// nearest point; outside the grid the nearest edge point.
int NearestIndex(double coordinate, double first, double step, int count) {
  // Here first is the outer edge of the grid, not a cell centre: with first 10.0 and step 0.1,
  // coordinate 10.26 gives 2.6 and so index 2.
  const int index = static_cast<int>(std::floor((coordinate - first) / step));
  return std::clamp(index, 0, count - 1);
}

}  // namespace

RainSummary StartRainSummary(const RainStack& grid, const StudyAreaEdges& area) {
  RainSummary summary;
  summary.columns = grid.columns;
  summary.pointArea.assign(static_cast<std::size_t>(grid.columns) * grid.rows, 0.0);
  const int columns = static_cast<int>(std::lround((area.east - area.west) / area.cellSize));
  const int rows = static_cast<int>(std::lround((area.north - area.south) / area.cellSize));
  // A study column falls in the same rain column at every latitude, so the columns are counted
  // once and each row only multiplies by the counts.
  std::vector<int> columnCount(static_cast<std::size_t>(grid.columns), 0);
  for (int j = 0; j < columns; ++j) {
    const double longitude = area.west + (j + 0.5) * area.cellSize;
    ++columnCount[static_cast<std::size_t>(NearestIndex(longitude, grid.westLongitude, grid.cellSizeX, grid.columns))];
  }
  for (int i = 0; i < rows; ++i) {
    const double latitude = area.south + (i + 0.5) * area.cellSize;
    // Cell width depends on latitude, passed in arc seconds, so the area is worked out per row.
    const double cellArea = static_cast<double>(ModelCellWidth(static_cast<float>(latitude * 3600.0))) * kCellLengthMetres;
    // Rows of the rain grid from the north.
    const int row = NearestIndex(grid.northLatitude - latitude, 0.0, grid.cellSizeY, grid.rows);
    for (int c = 0; c < grid.columns; ++c) {
      summary.pointArea[static_cast<std::size_t>(row) * grid.columns + c] += cellArea * columnCount[static_cast<std::size_t>(c)];
    }
    summary.studyArea += cellArea * columns;
  }
  return summary;
}

void AddRainHour(RainSummary& summary, const std::vector<float>& frame, int hour) {
  for (std::size_t p = 0; p < frame.size() && p < summary.pointArea.size(); ++p) {
    // Points that no study cell takes count neither for the volume nor for the largest amount.
    if (summary.pointArea[p] <= 0.0) continue;
    const double mm = frame[p];
    // 2 mm over 5,000,000 m² is 10,000 m³.
    summary.volume += mm / 1000.0 * summary.pointArea[p];
    // The strict comparison keeps the earliest hour on a tie; since largest starts at -1, a dry
    // hour still registers as 0.
    if (mm > summary.largest) {
      summary.largest = mm;
      summary.largestHour = hour;
      summary.largestPoint = static_cast<int>(p);
    }
  }
}

std::string RainSummaryText(const RainSummary& summary, const RainStack& grid, UtcSeconds start) {
  const double depth = summary.studyArea > 0.0 ? summary.volume / summary.studyArea * 1000.0 : 0.0;
  char text[160];
  std::snprintf(text, sizeof text, "Rain written over the study area: %.2f mm in all, %.6g m3", depth,
                summary.volume);
  std::string line = text;
  // Still negative means that no amount was recorded, so there is no hour or point to name.
  if (summary.largest < 0.0) return line;
  // With 10 columns, point 23 is row 2, column 3; the floor of 1 avoids a division by zero.
  const int row = summary.largestPoint / std::max(1, summary.columns);
  const int column = summary.largestPoint % std::max(1, summary.columns);
  const UtcSeconds hour = start + static_cast<UtcSeconds>(summary.largestHour) * kSecondsPerHour;
  std::snprintf(text, sizeof text, "; the largest hourly amount %.2f mm, ", summary.largest);
  line += text;
  line += FormatUtcRange(hour, hour + kSecondsPerHour) + " at longitude " +
          FormatDegrees(grid.westLongitude + (column + 0.5) * grid.cellSizeX) + ", latitude " +
          FormatDegrees(grid.northLatitude - (row + 0.5) * grid.cellSizeY);
  return line;
}

}  // namespace runoff
