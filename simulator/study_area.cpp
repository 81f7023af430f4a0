/*
 * Keeps the study area as four flat arrays that share one row-by-column index, and works out
 * network links from them on demand instead of storing them. CreateStudyArea sizes the arrays and
 * LoadStudyArea fills them, which has to happen before the other functions are called.
 * DownstreamIndex is the single rule for where a cell drains; UpstreamOf and NetworkCell both
 * build on it, so links seen from either end agree.
 */
#include "study_area.h"

#include <new>
#include <stdexcept>

#include "d8_codes.h"
#include "stop.h"

namespace runoff {

StudyArea CreateStudyArea(int areaRows, int areaColumns) {
  StudyArea area;
  area.rows = areaRows;
  area.columns = areaColumns;
  // Both factors are widened first: 50000 by 50000 cells would overflow a 32-bit int.
  const std::size_t cells = std::size_t(areaRows) * std::size_t(areaColumns);
  try {
    area.elevation.resize(cells);
    area.direction.resize(cells);
    area.accumulation.resize(cells);
    area.riverNumber.resize(cells);
  } catch (const std::bad_alloc&) {
    Stop("Not enough memory for the simulation.");
  } catch (const std::length_error&) {
    Stop("Not enough memory for the simulation.");
  }
  return area;
}

void LoadStudyArea(StudyArea& area, const std::string& folder) {
  const int rows = area.rows, columns = area.columns;
  RasterReader dem = OpenStudyRaster(folder + kElevationRaster, kElevationRaster, rows, columns);
  for (int r = rows - 1; r >= 0; --r) {
    ReadStudyRasterRow(dem, kElevationRaster);
    for (int c = 0; c < columns; ++c) area.elevation[area.Index(r, c)] = RowFloat(dem, c);
  }
  CloseRasterReader(dem);

  auto open = [&](const char* name) { return OpenStudyRaster(folder + name, name, rows, columns); };
  RasterReader directions = open(kDirectionRaster);
  RasterReader accumulations = open(kAccumulationRaster);
  RasterReader rivers = open(kRiverNumberRaster);
  for (int r = rows - 1; r >= 0; --r) {
    ReadStudyRasterRow(directions, kDirectionRaster);
    ReadStudyRasterRow(accumulations, kAccumulationRaster);
    ReadStudyRasterRow(rivers, kRiverNumberRaster);
    for (int c = 0; c < columns; ++c) {
      const std::size_t i = area.Index(r, c);
      const std::int32_t code = RowInt32(directions, c);
      area.accumulation[i] = RowInt32(accumulations, c);
      area.riverNumber[i] = RowInt32(rivers, c);
      // IsSetUp reads riverNumber, so this check has to follow the assignment above. The position
      // passed on counts from 1 in file order: with 100 rows, r = 99 is row 1.
      if (area.IsSetUp(r, c)) CheckDirectionCode(code, rows - r, c + 1);
      // Any other code links nowhere, for every cell.
      area.direction[i] = std::int8_t(code >= 1 && code <= 8 ? code : 0);
    }
  }
  CloseRasterReader(directions);
  CloseRasterReader(accumulations);
  CloseRasterReader(rivers);
}

std::int64_t DownstreamIndex(const StudyArea& area, int row, int column) {
  const std::size_t i = area.Index(row, column);
  const int code = area.direction[i];
  // A negative river number cuts the link even where the direction code is valid.
  if (area.riverNumber[i] < 0 || code == 0) return -1;
  return NeighbourIndex(row, column, code, area.rows, area.columns);
}

UpstreamSlots UpstreamOf(const StudyArea& area, int row, int column) {
  // A neighbour registers when it is an interior river cell with a direction that
  // leads here (RegisterUpstream); neighbours come in grid order, north row first.
  UpstreamSlots slots;
  const std::int64_t self = std::int64_t(area.Index(row, column));
  for (int r = row - 1; r <= row + 1; ++r) {
    for (int c = column - 1; c <= column + 1; ++c) {
      if (r < 0 || r >= area.rows || c < 0 || c >= area.columns || (r == row && c == column)) {
        continue;
      }
      if (!area.IsSetUp(r, c) || DownstreamIndex(area, r, c) != self) continue;
      // Slots fill in scan order and stop at the limit of seven. If all eight neighbours of cell
      // (5, 5) drained into it, (6, 6) would come last and be left out.
      if (slots.count < kMaxUpstream) slots.cells[std::size_t(slots.count++)] = std::int64_t(area.Index(r, c));
    }
  }
  return slots;
}

// The returned cell points into below, so the caller must keep below alive and in place as long as
// it follows that link. Without a downstream cell, below stays untouched.
GridCell NetworkCell(const StudyArea& area, int row, int column, const RunParameters& parameters,
                     GridCell& below) {
  GridCell cell;
  const std::size_t i = area.Index(row, column);
  PlaceCell(cell, row, column, area.elevation[i], parameters);
  cell.flowDirection = area.direction[i];
  cell.flowAccumulation = area.accumulation[i];
  cell.riverNumber = area.riverNumber[i];
  const std::int64_t downstream = DownstreamIndex(area, row, column);
  if (downstream >= 0) {
    below.elevation = area.elevation[std::size_t(downstream)];
    cell.downstream = &below;
  }
  return cell;
}

}  // namespace runoff
