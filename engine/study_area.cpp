/*
 * Holds the grid as four parallel arrays, filled from the rasters and then queried cell by cell.
 * CreateStudyArea must run first, because LoadStudyArea takes the dimensions from the area and
 * writes into arrays already sized. No links are stored: each query works them out from the
 * direction codes and river numbers.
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
  // Widened before multiplying: 50000 x 50000 cells is 2.5e9, more than a 32-bit int holds.
  const std::size_t cells = std::size_t(areaRows) * std::size_t(areaColumns);
  // resize throws length_error, not bad_alloc, for a count beyond the vector's max_size, so both
  // lead to the same stop.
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

  // Interior river cells have passed the code check before this callback, so a code such as 255
  // comes only from a border or riverless cell.
  ReadNetworkRasters(rows, columns, folder,
                     [&](int r, int c, std::int32_t code, std::int32_t accumulation, std::int32_t riverNumber) {
                       const std::size_t i = area.Index(r, c);
                       area.accumulation[i] = accumulation;
                       area.riverNumber[i] = riverNumber;
                       // Any other code links nowhere, for every cell.
                       area.direction[i] = std::int8_t(code >= 1 && code <= 8 ? code : 0);
                     });
}

std::int64_t DownstreamIndex(const StudyArea& area, int row, int column) {
  return DownstreamIndexOf(area, row, column);
}

UpstreamSlots UpstreamOf(const StudyArea& area, int row, int column) {
  return UpstreamSlotsOf(area, row, column);
}

GridCell NetworkCell(const StudyArea& area, int row, int column, const RunParameters& parameters,
                     GridCell& below) {
  GridCell cell;
  const std::size_t i = area.Index(row, column);
  PlaceCell(cell, row, column, area.elevation[i], parameters);
  cell.flowDirection = area.direction[i];
  cell.flowAccumulation = area.accumulation[i];
  cell.riverNumber = area.riverNumber[i];
  const std::int64_t downstream = DownstreamIndex(area, row, column);
  // Only the elevation of below is filled, and the returned cell points to it, so the caller must
  // keep below alive and unchanged while using the cell.
  if (downstream >= 0) {
    below.elevation = area.elevation[std::size_t(downstream)];
    cell.downstream = &below;
  }
  return cell;
}

}  // namespace runoff
