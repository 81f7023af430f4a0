// Maps of the model's parameters over the study area, "topoData/parameters.nc":
// per 30" cell the values of some of the run parameters that param-event.dat holds
// once for the whole area (slopeManning, channelManning, hydraulicConductivity,
// soilDepth, capillaryDepth, conductivityExponent), in their units there (Manning's
// n in m-s units, conductivity in m/s, depths in m) and in double precision, as
// the run parameters are kept, so that a map of one value everywhere holds that
// value to the last bit.
//
// Where the values come from, later sources replacing earlier ones for the same
// parameter:
//   1. a land-cover class raster (ESA WorldCover, CORINE Land Cover) and a class
//      table: the majority class of each cell, its row of the table;
//   2. a soil texture class raster and its class table, the same way;
//   3. sand and clay rasters in percent by mass: hydraulicConductivity and
//      conductivityExponent by Cosby, Hornberger, Clapp and Ginn (1984), Water
//      Resources Research 20(6), table 4 (Ks = 10^(-0.60 + 0.0126 sand - 0.0064 clay)
//      inches per hour, Campbell's b = 3.10 + 0.157 clay - 0.003 sand, exponent
//      2 b + 3);
//   4. ready maps of one parameter each: the area-weighted mean of the raster's
//      cells within each cell (where they all hold one value, that value itself;
//      a single-precision raster's value read as the shortest decimal that gives it).
// A class table is CSV: the header "class" and then the names of the parameters it
// sets, a row per class with the class's code and the values.
//
// Every value is checked (Manning's n, the conductivity, the depths and the
// exponent greater than 0; the soil depth not below the capillary depth, either of
// them from a map or from param-event.dat); a class missing from its table, a raster
// without a coordinate system or one that leaves cells of the study area without a
// value stops the preparation with a message naming the file and what was found.
//
// The file (NetCDF-4):
//   lat (lat)   double, degrees_north, cell centres from SOUTH to north (the row
//               order of the topoData rasters)
//   lon (lon)   double, degrees_east, cell centres from west to east
//   NAME (lat, lon)  double, one variable per parameter set, named as in
//               param-event.dat's table; _FillValue -9999 in cells without elevation
//               and the attributes units, long_name and source (what set it)
#pragma once

#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

#include "terrain_grid.h"

namespace runoff {

inline constexpr const char* kParameterMapsFile = "topoData/parameters.nc";
inline constexpr double kNoParameterValue = -9999.0;
inline constexpr int kMapParameterCount = 6;

struct MapParameter {
  const char* name;    // as param-event.dat's table and runoff_calibrate name it
  int valueNumber;     // its place in param-event.dat
  const char* units;
  const char* longName;
};
extern const MapParameter kMapParameters[kMapParameterCount];
// The index into kMapParameters of a name, or -1.
int MapParameterIndex(const std::string& name);

struct ParameterMapRequest {
  std::string landCoverPath, landCoverTable;
  std::string soilPath, soilTable;
  std::string sandPath, clayPath;
  std::vector<std::pair<std::string, std::string>> readyMaps;  // NAME, RASTER
  bool Any() const {
    return !landCoverPath.empty() || !soilPath.empty() || !sandPath.empty() || !readyMaps.empty();
  }
};

// A class table as read: the parameters it sets (indices into kMapParameters) and
// a row of values per class code.
struct ClassTable {
  std::string path;
  std::vector<int> parameters;
  std::vector<long long> classes;
  std::vector<std::vector<double>> values;  // per class, per parameter
};

// Reads and checks a table (GDAL's CSV reader); stops naming the table, its line
// and what is wrong.
ClassTable ReadClassTable(const std::string& path);

struct ParameterMaps {
  std::vector<std::vector<double>> values;  // per kMapParameters entry, grid order; empty: not set
  std::vector<std::string> sources;         // per entry: the file that set it
};

// Makes the parameter's map (every cell without a value yet) and names its source.
void SetParameterSource(ParameterMaps& maps, int parameter, std::size_t cells, const std::string& source);
// Six significant digits, and "column C, row R (counted from 1 at the west and at
// the south)", for messages.
std::string MapFigure(double value);
std::string MapCellPlace(const TerrainGrid& grid, std::size_t index);

// The class of each cell (grid order, NaN without one) to the table's values; stops
// naming every class the table lacks with its cell count among the cells with data.
void ApplyClassTable(const ClassTable& table, const std::string& rasterPath, const TerrainGrid& grid,
                     const std::vector<double>& classes, ParameterMaps& maps);

// Cosby et al. (1984): conductivity in m/s and exponent from sand and clay percent.
struct SoilHydraulics {
  double conductivity = 0.0;
  double exponent = 0.0;
};
SoilHydraulics CosbyPedotransfer(double sandPercent, double clayPercent);

// Stops at the first value outside its physical range; runValues are values 15 to
// 20 of param-event.dat, for the parameters without a map.
void CheckParameterRanges(const ParameterMaps& maps, const TerrainGrid& grid, const double runValues[6]);

// Reads the request's rasters onto the grid (GDAL's warper: majority for classes,
// mean for values) and builds the maps; notes go to log.
ParameterMaps BuildParameterMaps(const ParameterMapRequest& request, const TerrainGrid& grid, std::ostream& log);

// Writes the file under a temporary name, then gives it its final name.
void WriteParameterMaps(const std::string& path, const TerrainGrid& grid, const ParameterMaps& maps);

}  // namespace runoff
