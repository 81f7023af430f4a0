// Reading the rasters and tables of the parameter maps (GDAL) and writing
// topoData/parameters.nc (netCDF); the rules are in parameter_maps.cpp.
#include "parameter_maps.h"

#include <charconv>
#include <cmath>
#include <cpl_conv.h>
#include <cpl_csv.h>
#include <cpl_error.h>
#include <cpl_vsi.h>
#include <cstdio>
#include <filesystem>
#include <gdal_priv.h>
#include <gdal_utils.h>
#include <map>
#include <memory>
#include <netcdf.h>
#include <ostream>

#include "gdal_errors.h"
#include "netcdf_attributes.h"
#include "parameter_file.h"
#include "stop.h"

namespace runoff {

namespace {

// A null pointer and a word of nothing but blanks both give an empty string; in the second case
// first is npos and must not reach substr.
std::string Trimmed(const char* text) {
  std::string word = text == nullptr ? "" : text;
  const std::size_t first = word.find_first_not_of(" \t\r\n");
  const std::size_t last = word.find_last_not_of(" \t\r\n");
  return first == std::string::npos ? "" : word.substr(first, last - first + 1);
}

// Succeeds only if the number takes up the whole word: "12x" fails because parsing ends before the
// x. std::from_chars ignores the locale, so the decimal sign is always a point. For doubles it
// also accepts "inf" and "nan", which callers must refuse themselves.
template <typename T>
bool ParseWhole(const std::string& word, T& value) {
  auto result = std::from_chars(word.data(), word.data() + word.size(), value);
  return result.ec == std::errc{} && result.ptr == word.data() + word.size() && !word.empty();
}

struct DatasetCloser {
  void operator()(GDALDataset* dataset) const { GDALClose(GDALDataset::ToHandle(dataset)); }
};
using Dataset = std::unique_ptr<GDALDataset, DatasetCloser>;

Dataset OpenMapRaster(const std::string& path, const std::string& what) {
  // Clears earlier errors, so that the message quoted below belongs to this attempt. The lines
  // after each Stop use the dataset and rely on Stop not returning.
  CPLErrorReset();
  Dataset dataset(GDALDataset::Open(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
  if (!dataset) Stop("Cannot open the " + what + " " + path + ": " + LastGdalMessage(kNotAGdalRaster));
  if (dataset->GetSpatialRef() == nullptr || dataset->GetSpatialRef()->IsEmpty()) {
    Stop(path + " has no coordinate system, so its cells cannot be placed over the study area");
  }
  return dataset;
}

// The raster's band 1 on the grid's cells, by GDAL's warper with the given method
// (mode, average, min, max); NaN where no cell of the raster with data lies.
std::vector<double> WarpOntoGrid(GDALDataset* source, const std::string& path, const TerrainGrid& grid,
                                 const char* method) {
  // Seventeen significant digits bring a double back unchanged from text, so the warper works with
  // the grid's own edges and not rounded ones.
  auto text = [](double value) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.17g", value);
    return std::string(buffer);
  };
  const std::string west = text(grid.westLongitude), north = text(grid.northLatitude);
  const std::string east = text(grid.westLongitude + grid.columns * grid.cellSize);
  const std::string south = text(grid.northLatitude - grid.rows * grid.cellSize);
  const std::string columns = std::to_string(grid.columns), rows = std::to_string(grid.rows);
  // The extent (-te, in the order west, south, east, north) and the size (-ts) together pin the
  // output to the grid, one output cell per grid cell. NaN as the no-data value marks cells the
  // raster does not cover, which CheckCovered looks for. The array holds bare pointers into the
  // strings above, so those must live until the options are built, and it must end in a null
  // pointer.
  std::vector<const char*> arguments = {"-of", "MEM", "-t_srs", "EPSG:4326", "-te", west.c_str(), south.c_str(),
                                        east.c_str(), north.c_str(), "-ts", columns.c_str(), rows.c_str(), "-r",
                                        method, "-ot", "Float64", "-dstnodata", "nan", nullptr};
  CPLErrorReset();
  GDALWarpAppOptions* options = GDALWarpAppOptionsNew(const_cast<char**>(arguments.data()), nullptr);
  if (options == nullptr) Stop("Cannot set up GDAL's warper: " + std::string(CPLGetLastErrorMsg()));
  GDALDatasetH sources[] = {GDALDataset::ToHandle(source)};
  int failed = 0;
  // No target dataset is passed, so GDAL creates one in memory and the caller has to close it.
  GDALDatasetH warped = GDALWarp("", nullptr, 1, sources, options, &failed);
  // Freed before the result is examined, so the failure path does not leak the options.
  GDALWarpAppOptionsFree(options);
  if (warped == nullptr || failed) {
    // Copied before GDALClose, because the text belongs to GDAL's error state, which later calls
    // can overwrite.
    const std::string reason = CPLGetLastErrorMsg();
    if (warped != nullptr) GDALClose(warped);
    Stop("Cannot bring " + path + " onto the study area's 30\" cells: " +
         (reason.empty() ? "GDAL gave no reason" : reason));
  }
  Dataset result(GDALDataset::FromHandle(warped));
  std::vector<double> values(static_cast<std::size_t>(CellCount(grid)));
  // Window and buffer have the same size, so nothing is resampled, and the zero spacings mean
  // tightly packed values. Rows come from the north, which is already grid order.
  if (result->GetRasterBand(1)->RasterIO(GF_Read, 0, 0, grid.columns, grid.rows, values.data(), grid.columns,
                                         grid.rows, GDT_Float64, 0, 0) != CE_None) {
    Stop("Cannot read " + path + ": " + LastGdalMessage(kNotAGdalRaster));
  }
  return values;
}

// Stops when a cell with elevation has no value.
void CheckCovered(const std::string& path, const TerrainGrid& grid, const std::vector<double>& values) {
  std::size_t first = 0;
  std::int64_t uncovered = 0;
  for (std::size_t i = 0; i < values.size(); ++i) {
    // Gaps outside the terrain do not matter; only cells with elevation must have a value.
    if (grid.hasData[i] && std::isnan(values[i])) {
      if (uncovered++ == 0) first = i;
    }
  }
  if (uncovered > 0) {
    Stop(path + " leaves " + std::to_string(uncovered) + " of the " + std::to_string(CellsWithData(grid)) +
         " cells with elevation without a value (it lies on another grid or holds no data there); the first at " +
         MapCellPlace(grid, first));
  }
}

// Takes the most frequent class, since codes cannot be averaged: the mean of classes 10 and 30
// would be 20, a different class. After CheckCovered no cell with elevation holds NaN, which the
// lookup and the casts to whole numbers further on depend on.
std::vector<double> ReadClassRaster(const std::string& path, const TerrainGrid& grid, const std::string& what) {
  Dataset dataset = OpenMapRaster(path, what);
  std::vector<double> classes = WarpOntoGrid(dataset.get(), path, grid, "mode");
  CheckCovered(path, grid, classes);
  return classes;
}

// The area-weighted mean of the raster's cells within each cell; where they all hold
// one value, that value itself, and a single-precision raster's value as the
// shortest decimal that gives it (0.4, not 0.4000000059604645).
std::vector<double> ReadValueRaster(const std::string& path, const TerrainGrid& grid, const std::string& what) {
  Dataset dataset = OpenMapRaster(path, what);
  const bool single = dataset->GetRasterBand(1)->GetRasterDataType() == GDT_Float32;
  std::vector<double> mean = WarpOntoGrid(dataset.get(), path, grid, "average");
  // Equal minimum and maximum show that the cell is uniform. The mean alone cannot, because
  // summing weighted values may already have shifted the last bits.
  const std::vector<double> least = WarpOntoGrid(dataset.get(), path, grid, "min");
  const std::vector<double> most = WarpOntoGrid(dataset.get(), path, grid, "max");
  for (std::size_t i = 0; i < mean.size(); ++i) {
    // Cells without a value are left as NaN for CheckCovered, and mixed cells keep their mean.
    if (std::isnan(mean[i]) || least[i] != most[i]) continue;
    mean[i] = least[i];
    if (single) {
      const std::string text = ShortestText(static_cast<float>(least[i]));
      // Parsing the short text as a double gives the same number as the decimal written in a
      // parameter file, which a plain widening of the float would miss.
      std::from_chars(text.data(), text.data() + text.size(), mean[i]);
    }
  }
  CheckCovered(path, grid, mean);
  return mean;
}


}  // namespace

// Reads the header first, which fixes the parameters and the number of columns, and then one class
// per line. The results are parallel: values[r][p] belongs to classes[r] and parameters[p].
// Problems in the content stop with the line they stand on.
ClassTable ReadClassTable(const std::string& path) {
  ClassTable table;
  table.path = path;
  VSILFILE* file = VSIFOpenL(path.c_str(), "rb");
  if (file == nullptr) Stop("Cannot open the class table " + path);
  // Closes the file when the function's scope is left, so the returns and checks below need not do
  // so.
  struct Closer {
    VSILFILE* file;
    ~Closer() { VSIFCloseL(file); }
  } closer{file};
  // GDAL hands over a list of strings that must be released with CSLDestroy, hence the call before
  // each Stop below. An empty file gives a null list, which counts as 0 columns and fails the
  // header check.
  char** header = CSVReadParseLine2L(file, ',');
  const int columns = CSLCount(header);
  if (columns < 2 || Trimmed(header[0]) != "class") {
    CSLDestroy(header);
    Stop(path + ": the header must be \"class\" and then the names of the parameters the table sets");
  }
  for (int c = 1; c < columns; ++c) {
    const std::string name = Trimmed(header[c]);
    const int index = MapParameterIndex(name);
    if (index < 0) {
      CSLDestroy(header);
      Stop(path + ": \"" + name + "\" in the header is no parameter of a map (slopeManning, channelManning, "
           "hydraulicConductivity, soilDepth, capillaryDepth, conductivityExponent)");
    }
    // Two columns for one parameter would both write to the same map, and the last would silently
    // win.
    for (int known : table.parameters) {
      if (known == index) {
        CSLDestroy(header);
        Stop(path + ": " + name + " stands twice in the header");
      }
    }
    // Column c of the file becomes entry c - 1 here; the loop over the values relies on that
    // shift.
    table.parameters.push_back(index);
  }
  CSLDestroy(header);
  std::map<long long, int> lines;
  int line = 1;
  while (char** fields = CSVReadParseLine2L(file, ',')) {
    ++line;
    const int count = CSLCount(fields);
    std::vector<std::string> words;
    // Copied into strings of our own, so the list can be released before any check may stop.
    for (int c = 0; c < count; ++c) words.push_back(Trimmed(fields[c]));
    CSLDestroy(fields);
    // A blank line is skipped but still counted. A line of commas alone has several fields and
    // goes on to the checks below.
    if (words.empty() || (words.size() == 1 && words[0].empty())) continue;
    const std::string where = path + ", line " + std::to_string(line);
    if (static_cast<int>(words.size()) != columns) {
      Stop(where + ": " + std::to_string(words.size()) + " fields where the header has " + std::to_string(columns));
    }
    long long code = 0;
    // The code must be written as a whole number: "11" is accepted, "11.0" is not.
    if (!ParseWhole(words[0], code)) Stop(where + ": the class \"" + words[0] + "\" is no whole number");
    // Remembers where each code stood, so that the message can point to both lines.
    if (lines.count(code)) {
      Stop(where + ": class " + words[0] + " stands already on line " + std::to_string(lines[code]));
    }
    lines[code] = line;
    std::vector<double> values;
    for (int c = 1; c < columns; ++c) {
      const char* name = kMapParameters[table.parameters[static_cast<std::size_t>(c - 1)]].name;
      double value = 0.0;
      if (!ParseWhole(words[static_cast<std::size_t>(c)], value)) {
        Stop(where + ": " + name + " \"" + words[static_cast<std::size_t>(c)] + "\" is not a number");
      }
      // The negated comparison refuses NaN, and isfinite refuses infinity, both of which parse as
      // numbers.
      if (!(value > 0.0) || !std::isfinite(value)) {
        Stop(where + ": class " + words[0] + " sets " + name + " to " + words[static_cast<std::size_t>(c)] +
             "; it must be greater than 0");
      }
      values.push_back(value);
    }
    table.classes.push_back(code);
    table.values.push_back(std::move(values));
  }
  if (table.classes.empty()) Stop(path + ": the table has no class");
  return table;
}

// Applies the sources in a fixed order (classes, sand and clay, ready maps), and each one
// overwrites what earlier ones set for the same parameter. That order is the precedence rule, so
// the blocks must not be swapped. Ranges are not compared between parameters here;
// CheckParameterRanges does that on the finished maps.
ParameterMaps BuildParameterMaps(const ParameterMapRequest& request, const TerrainGrid& grid, std::ostream& log) {
  ParameterMaps maps;
  // One entry per parameter from the start; an inner vector left empty means that the parameter
  // has no map.
  maps.values.resize(kMapParameterCount);
  maps.sources.resize(kMapParameterCount);
  const std::size_t cells = static_cast<std::size_t>(CellCount(grid));
  const struct {
    const std::string& raster;
    const std::string& table;
    const char* what;
  } classMaps[] = {{request.landCoverPath, request.landCoverTable, "land-cover raster"},
                   {request.soilPath, request.soilTable, "soil texture raster"}};
  for (const auto& classMap : classMaps) {
    if (classMap.raster.empty()) continue;
    const ClassTable table = ReadClassTable(classMap.table);
    const std::vector<double> classes = ReadClassRaster(classMap.raster, grid, classMap.what);
    ApplyClassTable(table, classMap.raster, grid, classes, maps);
    std::map<long long, std::int64_t> used;
    for (std::size_t i = 0; i < cells; ++i) {
      // The cast is exact, because ApplyClassTable has already stopped on any class that is not a
      // whole number from the table.
      if (grid.hasData[i]) ++used[static_cast<long long>(classes[i])];
    }
    log << "Classes " << classMap.raster << ": " << used.size() << " classes of " << table.path
        << " over the cells with elevation" << std::endl;
  }
  // Only the sand path is tested, so a request with sand must also name a clay raster.
  if (!request.sandPath.empty()) {
    const std::vector<double> sand = ReadValueRaster(request.sandPath, grid, "sand raster");
    const std::vector<double> clay = ReadValueRaster(request.clayPath, grid, "clay raster");
    const std::string source = "Cosby et al. (1984) from " + request.sandPath + " and " + request.clayPath;
    // Index 2 is hydraulicConductivity and index 5 conductivityExponent in kMapParameters.
    SetParameterSource(maps, 2, cells, source);
    SetParameterSource(maps, 5, cells, source);
    for (std::size_t i = 0; i < cells; ++i) {
      if (!grid.hasData[i]) continue;
      // The small margin lets averages that should sum to 100 exceed it by rounding. Sand 70 with
      // clay 35 gives 105 and stops, and the negated form stops on NaN as well.
      if (!(sand[i] >= 0.0 && clay[i] >= 0.0 && sand[i] + clay[i] <= 100.0 + 1e-9)) {
        Stop(request.sandPath + " and " + request.clayPath + ": sand " + MapFigure(sand[i]) + " % and clay " +
             MapFigure(clay[i]) + " % at " + MapCellPlace(grid, i) +
             "; both are percent by mass, from 0 to 100 together");
      }
      const SoilHydraulics soil = CosbyPedotransfer(sand[i], clay[i]);
      maps.values[2][i] = soil.conductivity;
      maps.values[5][i] = soil.exponent;
    }
    log << "Soil " << request.sandPath << ", " << request.clayPath
        << ": hydraulicConductivity and conductivityExponent by Cosby et al. (1984)" << std::endl;
  }
  for (const auto& [name, path] : request.readyMaps) {
    // The name must be one from kMapParameters, since the index is used directly to pick the map.
    const int parameter = MapParameterIndex(name);
    const std::vector<double> values = ReadValueRaster(path, grid, name + " map");
    SetParameterSource(maps, parameter, cells, path);
    std::vector<double>& target = maps.values[static_cast<std::size_t>(parameter)];
    for (std::size_t i = 0; i < cells; ++i) {
      // ReadValueRaster has made sure that cells with elevation have a value, so none of them
      // keeps one from an earlier source.
      if (grid.hasData[i]) target[i] = values[i];
    }
    log << "Map " << path << ": " << name << std::endl;
  }
  return maps;
}

namespace {

// Messages name the final path, which the user knows, and not the temporary one being written.
void Check(int status, const std::string& path) {
  if (status != NC_NOERR) Stop("Cannot write " + path + ": " + nc_strerror(status));
}

void PutText(int ncid, int variable, const char* name, const std::string& text, const std::string& path) {
  Check(PutTextAttribute(ncid, variable, name, text), path);
}

}  // namespace

// Defines the dimensions, variables and attributes, then writes the axes and the maps, closes the
// file and renames it. Whoever opens the final name therefore does not meet a half-written file.
void WriteParameterMaps(const std::string& path, const TerrainGrid& grid, const ParameterMaps& maps) {
  const std::string partial = path + ".partial";
  int ncid = -1;
  Check(nc_create(partial.c_str(), NC_CLOBBER | NC_NETCDF4, &ncid), path);
  // Closes and deletes the partial file if the scope is left early. It holds a reference to ncid,
  // so setting that to -1 further down switches it off.
  struct Closer {
    int& ncid;
    const std::string& partial;
    ~Closer() {
      if (ncid >= 0) {
        nc_close(ncid);
        std::remove(partial.c_str());
      }
    }
  } closer{ncid, partial};
  int latDim = -1, lonDim = -1, lat = -1, lon = -1;
  Check(nc_def_dim(ncid, "lat", static_cast<std::size_t>(grid.rows), &latDim), path);
  Check(nc_def_dim(ncid, "lon", static_cast<std::size_t>(grid.columns), &lonDim), path);
  Check(nc_def_var(ncid, "lat", NC_DOUBLE, 1, &latDim, &lat), path);
  PutText(ncid, lat, "standard_name", "latitude", path);
  PutText(ncid, lat, "units", "degrees_north", path);
  Check(nc_def_var(ncid, "lon", NC_DOUBLE, 1, &lonDim, &lon), path);
  PutText(ncid, lon, "standard_name", "longitude", path);
  PutText(ncid, lon, "units", "degrees_east", path);
  // Latitude comes first, so longitude varies fastest, which is how southFirst is laid out.
  const int dims[2] = {latDim, lonDim};
  std::vector<int> variables(kMapParameterCount, -1);
  for (int p = 0; p < kMapParameterCount; ++p) {
    // Parameters without a map get no variable and keep -1 in variables; the writing loop skips
    // them by the same test.
    if (maps.values[static_cast<std::size_t>(p)].empty()) continue;
    Check(nc_def_var(ncid, kMapParameters[p].name, NC_DOUBLE, 2, dims, &variables[p]), path);
    // The 0 leaves filling switched on. The fill value has to be set while the file is being
    // defined, before data are written.
    Check(nc_def_var_fill(ncid, variables[p], 0, &kNoParameterValue), path);
    PutText(ncid, variables[p], "units", kMapParameters[p].units, path);
    PutText(ncid, variables[p], "long_name", kMapParameters[p].longName, path);
    PutText(ncid, variables[p], "source", maps.sources[static_cast<std::size_t>(p)], path);
  }
  PutText(ncid, NC_GLOBAL, "Conventions", "CF-1.8", path);
  PutText(ncid, NC_GLOBAL, "title", "parameter maps of a run's 30 arc-second cells", path);
  Check(nc_enddef(ncid), path);
  std::vector<double> axis(static_cast<std::size_t>(grid.rows));
  // Rows from the south, as the topoData rasters.
  for (int r = 0; r < grid.rows; ++r) axis[r] = RowCentreLatitude(grid, grid.rows - 1 - r);
  Check(nc_put_var_double(ncid, lat, axis.data()), path);
  axis.resize(static_cast<std::size_t>(grid.columns));
  // The half cell moves from the cell's west edge to its centre: with west at 10 and cells of 0.5,
  // column 0 lies at 10.25.
  for (int c = 0; c < grid.columns; ++c) axis[c] = grid.westLongitude + (c + 0.5) * grid.cellSize;
  Check(nc_put_var_double(ncid, lon, axis.data()), path);
  std::vector<double> southFirst(static_cast<std::size_t>(CellCount(grid)));
  for (int p = 0; p < kMapParameterCount; ++p) {
    const std::vector<double>& values = maps.values[static_cast<std::size_t>(p)];
    if (values.empty()) continue;
    for (int r = 0; r < grid.rows; ++r) {
      // Turns the rows around: with 4 rows, output row 0 is read from grid row 3, the
      // southernmost.
      const std::size_t from = static_cast<std::size_t>(grid.rows - 1 - r) * grid.columns;
      for (int c = 0; c < grid.columns; ++c) {
        const std::size_t i = from + static_cast<std::size_t>(c);
        // Cells without elevation get the fill value whatever the map holds there.
        southFirst[static_cast<std::size_t>(r) * grid.columns + c] = grid.hasData[i] ? values[i] : kNoParameterValue;
      }
    }
    Check(nc_put_var_double(ncid, variables[p], southFirst.data()), path);
  }
  const int id = ncid;
  // Cleared before closing, so that Closer does not close the same id again. From here on the
  // partial file has to be removed by hand.
  ncid = -1;
  // Closing can still write buffered data, so its status decides whether the file is complete.
  if (const int status = nc_close(id); status != NC_NOERR) {
    std::remove(partial.c_str());
    Stop("Cannot write " + path + ": " + nc_strerror(status));
  }
  std::error_code error;
  // The temporary name is the path with a suffix, so both lie in the same folder and the rename
  // needs no copy. This overload reports failure through error instead of throwing.
  std::filesystem::rename(partial, path, error);
  if (error) {
    std::remove(partial.c_str());
    Stop("Cannot write " + path + ": " + error.message());
  }
}

}  // namespace runoff
