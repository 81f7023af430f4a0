// The study area in memory: areaRows x areaColumns cells of 30 arc-seconds, row 0 in
// the north, column 0 in the west. The rasters on disk run the other way: they begin
// with the southernmost row, each row from west to east.
//
// Cells never move after creation, so cells refer to their downstream cell, their
// upstream cells and their rain point by plain pointers into the grids.
//
// GridCell is the model's full record: the setup operations (InitHydraulics,
// InitFlowState, ClassifyCell, FindNearestRainPoint), the plain steps and the level
// passes work on it. A run keeps it for no cell: it reads the study area into the
// compact arrays of study_area.h and keeps the cells it runs as the lean records of
// run_plan.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "raster_file.h"

#include "river_list.h"
#include "run_parameters.h"

namespace runoff {

struct RainPoint;

// D8 direction codes: 1 north, clockwise to 8 north-west; 0 (or any other value)
// means no downstream cell. 10 marks a cell whose direction is not read yet.
constexpr int kNoDirectionYet = 10;
constexpr int kMaxUpstream = 7;

enum CellKind : std::int32_t { kBorderCell = -1, kSlopeCell = 1, kChannelCell = 2 };

struct GridCell {
  // Network, set while the rasters are read.
  float latitude = 0;   // centre, arc-seconds
  float longitude = 0;  // centre, arc-seconds
  std::int32_t flowDirection = kNoDirectionYet;
  std::int32_t flowAccumulation = 0;
  std::int32_t upstreamCount = 0;
  std::int32_t riverNumber = -1;  // negative: the cell belongs to no river
  float width = 0;                // east-west, metres
  float elevation = 0;
  RainPoint* rainPoint = nullptr;
  GridCell* downstream = nullptr;
  GridCell* upstream[kMaxUpstream] = {};  // filled from slot 0 without gaps
  std::int32_t kind = kSlopeCell;
  std::uint8_t isBorder = 0;

  // Hydraulics, set up once for the cells that take part in the run (interior cells
  // with a river number): metres, seconds, m3/s.
  std::vector<float> outflowSeries;  // [(day-1) x 24 + (hour-1)] x stepsPerHour + step
  std::vector<float> hourlyMeans;    // [(day-1) x 24 + (hour-1)], formed after the level passes
  double channelManning = 0;         // channel cells only
  double slopeManning = 0;           // slope cells only, like the next six
  double hydraulicConductivity = 0;
  double soilDepth = 0;
  double capillaryDepth = 0;
  double conductivityExponent = 0;
  double saturatedVelocity = 0;
  double inverseFlowWidth = 0;  // channel cells only
  double flowLength = 0;
  double flowWidth = 0;
  double slopeSine = 0;
  std::int32_t spaceSteps = 0;  // n: nodes 0 (upstream end) to n (downstream end)
  double spaceStepLength = 0;
  std::int32_t timeStepSeconds = 0;
  std::int32_t stepsPerHour = 0;  // steps per slot of outflowSeries
  double differenceWeight = 0;
  std::int32_t channelAreaThreshold = 0;
  double surfaceCoefficient = 0;  // slope cells only
  double channelCoefficient = 0;  // channel cells only
  double manningExponent = 0;
  std::vector<double> dischargeOld;  // n + 1 nodes, start of the step
  std::vector<double> dischargeNew;  // n + 1 nodes, end of the step
  double lateralInflowPrev = 0;  // m2/s, previous hour
  double lateralInflowNow = 0;   // m2/s, current hour
};

struct CellGrid {
  int rows = 0;
  int columns = 0;
  std::vector<GridCell> cells;  // row-major, row 0 (north) first

  GridCell& At(int row, int column) { return cells[std::size_t(row) * columns + column]; }
  const GridCell& At(int row, int column) const {
    return cells[std::size_t(row) * columns + column];
  }
};

CellGrid CreateCellGrid(int areaRows, int areaColumns);

// Opens a raster of the study area, checking that it holds the whole area; stops
// naming it otherwise.
RasterReader OpenStudyRaster(const std::string& path, const std::string& name, int rows,
                             int columns);
// Reads the next file row of such a raster; stops when the file was cut since.
void ReadStudyRasterRow(RasterReader& raster, const std::string& name);

// Reads modDem.bin and places every cell (position, width, elevation, border flag),
// clearing its links.
void LoadElevation(CellGrid& grid, const RunParameters& parameters, const std::string& path);
void PlaceCell(GridCell& cell, int row, int column, float elevation,
               const RunParameters& parameters);
void ClearLinks(GridCell& cell);

// Reads flowDir.bin, flowAcc.bin and riverNum.bin together and links every cell with
// a river number to its downstream neighbour.
// folder: the topoData/ folder of the run, with its "/".
void LoadFlowNetwork(CellGrid& grid, const std::string& folder);
// Stops on a direction code of a set-up cell outside 0 to 8 (row from 1 at the south,
// column from 1 at the west).
void CheckDirectionCode(std::int32_t code, int fileRow, int fileColumn);
void LinkDownstream(CellGrid& grid, int row, int column);

// Enters every cell in the upstream list of its downstream cell, then counts each
// cell's upstream links (north to south, west to east).
void BuildUpstreamLists(CellGrid& grid);
void RegisterUpstream(GridCell& cell);
void CountUpstream(GridCell& cell);

void ClassifyCell(GridCell& cell, int channelAreaThreshold);

// Cells that are set up (and released): interior cells with a river number.
inline bool IsSetUp(const GridCell& cell) { return cell.isBorder == 0 && cell.riverNumber >= 0; }
// Cells that are simulated and written with values: set up and listed.
bool IsSelected(const GridCell& cell, const RiverList& rivers);

}  // namespace runoff
