/*
 * Packs the D8 code and two river flags of a cell into one byte and keeps its flow accumulation
 * beside it, from the rasters on disk or from a study area in memory. Both ways share the same
 * packing, so equal input gives equal networks. Cell records are built from this later, one at a
 * time, with elevations that are read separately.
 */
#include "network_area.h"

#include <new>
#include <stdexcept>

#include "d8_codes.h"
#include "stop.h"

namespace runoff {

namespace {

// Codes 1 to 8 fit in the low four bits, which leaves 0x10 and 0x20 free for the flags: code 3
// gives 0x33 with a listed river number, 0x13 with an unlisted one and 0x03 with a negative one.
std::uint8_t LinkByte(std::int32_t code, std::int32_t riverNumber, const RiverList& rivers) {
  // Any other code links nowhere, for every cell.
  std::uint8_t links = std::uint8_t(code >= 1 && code <= 8 ? code : 0);
  if (riverNumber >= 0) links |= NetworkArea::kHasRiver;
  // A negative number is not looked up, so the listed flag never stands without the river flag.
  if (riverNumber >= 0 && IsListed(rivers, riverNumber)) links |= NetworkArea::kListedRiver;
  return links;
}

NetworkArea CreateNetworkArea(int rows, int columns) {
  NetworkArea area;
  area.rows = rows;
  area.columns = columns;
  try {
    // Multiplied in size_t, since the product of two ints could overflow. A count beyond what a
    // vector can hold throws length_error, a failed allocation bad_alloc; both end in the same
    // stop.
    const std::size_t cells = std::size_t(rows) * std::size_t(columns);
    area.links.resize(cells);
    area.accumulation.resize(cells);
  } catch (const std::bad_alloc&) {
    Stop("Not enough memory for the simulation.");
  } catch (const std::length_error&) {
    Stop("Not enough memory for the simulation.");
  }
  return area;
}

}  // namespace

NetworkArea LoadNetworkArea(int areaRows, int areaColumns, const RiverList& rivers, const std::string& folder) {
  NetworkArea area = CreateNetworkArea(areaRows, areaColumns);
  const int rows = areaRows, columns = areaColumns;
  // The elevations are read later, by the processes that set up the cells; a
  // missing or short elevation raster stops here, where the whole run stops.
  RasterReader dem = OpenStudyRaster(folder + kElevationRaster, kElevationRaster, rows, columns);
  CloseRasterReader(dem);
  ReadNetworkRasters(rows, columns, folder,
                     [&](int r, int c, std::int32_t code, std::int32_t accumulation, std::int32_t riverNumber) {
                       const std::size_t i = area.Index(r, c);
                       area.accumulation[i] = accumulation;
                       area.links[i] = LinkByte(code, riverNumber, rivers);
                     });
  return area;
}

NetworkArea NetworkOf(const StudyArea& study, const RiverList& rivers) {
  NetworkArea area = CreateNetworkArea(study.rows, study.columns);
  // One index serves both sides, so the study arrays must have the row-major order of
  // NetworkArea::Index.
  for (std::size_t i = 0; i < area.links.size(); ++i) {
    area.links[i] = LinkByte(study.direction[i], study.riverNumber[i], rivers);
    area.accumulation[i] = study.accumulation[i];
  }
  return area;
}

UpstreamSlots UpstreamOf(const NetworkArea& area, int row, int column) {
  return UpstreamSlotsOf(area, row, column);
}

std::vector<float> ReadElevationsOf(const std::vector<std::int64_t>& cells, int areaRows, int areaColumns,
                                    const std::string& path) {
  std::vector<float> elevations;
  elevations.reserve(cells.size());
  RasterReader dem = OpenStudyRaster(path, kElevationRaster, areaRows, areaColumns);
  // No row is held at first. With ascending cells, those of one row follow each other and the row
  // is read once.
  int rowHeld = -1;
  for (std::int64_t cell : cells) {
    const int row = int(cell / areaColumns);
    if (row != rowHeld) {
      // Raster rows count from the opposite end of the area: with 4 rows and 5 columns, cell 13 is
      // row 2, column 3, and comes from raster row 1.
      if (!ReadRasterRowAt(dem, areaRows - 1 - row)) Stop(std::string(kElevationRaster) + " is shorter than the study area.");
      rowHeld = row;
    }
    elevations.push_back(RowFloat(dem, int(cell % areaColumns)));
  }
  CloseRasterReader(dem);
  return elevations;
}

// The returned cell may point at below, which the caller owns and must keep alive and unshared for
// as long as the cell's downstream link is used. Without a downstream cell, below is left
// untouched.
GridCell NetworkCellOf(const NetworkArea& area, int row, int column, float elevation, float belowElevation,
                       const RunParameters& parameters, GridCell& below) {
  GridCell cell;
  const std::size_t i = area.Index(row, column);
  PlaceCell(cell, row, column, elevation, parameters);
  cell.flowDirection = area.Code(i);
  cell.flowAccumulation = area.accumulation[i];
  // The link byte tells only that a number exists, so 0 is set whatever the cell; it is right only
  // for cells with a river number.
  cell.riverNumber = 0;  // has one (the setup reads no more of it)
  if (DownstreamIndexOf(area, row, column) >= 0) {
    below.elevation = belowElevation;
    cell.downstream = &below;
  }
  return cell;
}

}  // namespace runoff
