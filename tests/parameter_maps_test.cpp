// prepare_basin's parameter maps (topoData/parameters.nc), run as a user runs it on
// small rasters laid out as ESA WorldCover (UInt8 class codes in geographic
// coordinates) and CORINE Land Cover (grid codes 1 to 44 on the European LAEA grid)
// ship them; the class tables of docs/parameter_tables/ read whole; and a message with
// status 1 and nothing written for every input it cannot use.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <gdal_priv.h>
#include <netcdf.h>
#include <ogr_spatialref.h>
#include <string>
#include <vector>

#include "gdal_errors.h"
#include "parameter_maps.h"
#include "prepare_program_support.h"
#include "stop.h"
#include "test_support.h"

namespace runoff {

namespace {

const std::string kPrepareBasin = PREPARE_BASIN_PROGRAM;
constexpr double kCell = 1.0 / 120;

// A 7 x 7 valley of 30" cells from 6 E, 50 N (north-west corner), one corner cell
// without data.
std::vector<float> Valley() {
  // The middle column is lowest and the ground falls southward: 16 m at the north end of that
  // column, 10 m at its south end. The missing corner leaves 48 cells with elevation, the count a
  // refusal below expects.
  std::vector<float> values;
  for (int r = 0; r < 7; ++r) {
    for (int c = 0; c < 7; ++c) values.push_back(10.0f + 3.0f * std::abs(c - 3) + (6 - r));
  }
  values[6] = -9999;  // row 0 (north), column 6
  return values;
}

// transform follows GDAL's order: west edge, cell width, rotation, north edge, rotation, and the
// cell height, negative because rows run south. The defaults lay 7 x 7 cells exactly over the
// valley, so a test changes only what it is about.
struct Raster {
  int rows = 7, columns = 7;
  double transform[6] = {6.0, kCell, 0.0, 50.0, 0.0, -kCell};
  int epsg = 4326;  // 0: none
  GDALDataType type = GDT_Byte;
  bool hasNoData = false;
  double noData = 0.0;
};

void WriteRaster(const std::string& path, const Raster& layout, const std::vector<double>& values) {
  GDALAllRegister();
  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GTiff");
  GDALDataset* dataset = driver->Create(path.c_str(), layout.columns, layout.rows, 1, layout.type, nullptr);
  ASSERT_NE(dataset, nullptr);
  dataset->SetGeoTransform(const_cast<double*>(layout.transform));
  if (layout.epsg != 0) {
    OGRSpatialReference srs;
    srs.importFromEPSG(layout.epsg);
    dataset->SetSpatialRef(&srs);
  }
  GDALRasterBand* band = dataset->GetRasterBand(1);
  if (layout.hasNoData) band->SetNoDataValue(layout.noData);
  std::vector<double> copy = values;
  EXPECT_EQ(band->RasterIO(GF_Write, 0, 0, layout.columns, layout.rows, copy.data(), layout.columns, layout.rows,
                           GDT_Float64, 0, 0),
            CE_None);
  // Closing writes out what GDAL still buffers; the program under test reads the file from another
  // process, so it must be complete by then.
  GDALClose(dataset);
}

// A folder for one test or case, with the valley as dem.tif. It is removed at the end of the scope
// unless the test has failed so far, in which case the inputs and results stay.
struct Scratch {
  std::string path = MakeScratchFolder("parameter_maps");
  Scratch() {
    TiffLayout dem;
    dem.rows = dem.columns = 7;
    dem.hasNoData = true;
    dem.noData = -9999;
    WriteTiff(path + "/dem.tif", dem, Valley());
  }
  ~Scratch() {
    if (!::testing::Test::HasFailure()) RemoveTree(path);
  }
};

// Runs the real program as a child process with folder as its working directory, so file names in
// args can be relative. It gets no input text; status and output come back together.
ProgramResult PrepareBasin(const std::vector<std::string>& args, const std::string& folder) {
  std::vector<std::string> argv = {kPrepareBasin};
  argv.insert(argv.end(), args.begin(), args.end());
  ChildProgram child = StartChild(argv, folder, true);
  SendAll(child.input, "");
  return CollectOutput(child.pid, child.output);
}

// names and values run in parallel, in the file's order of variables; opened stays false when the
// file cannot be opened.
struct MapsFile {
  bool opened = false;
  std::vector<double> lat, lon;
  std::vector<std::string> names;  // the data variables
  std::vector<std::vector<double>> values;
};

// Fits only the 7 x 7 grids of these tests: the coordinate buffers hold 7 values and each variable
// 49, and netCDF writes as many values as the file has.
MapsFile ReadMaps(const std::string& path) {
  MapsFile file;
  int ncid = -1;
  if (nc_open(path.c_str(), NC_NOWRITE, &ncid) != NC_NOERR) return file;
  file.opened = true;
  int varid = -1;
  file.lat.resize(7);
  file.lon.resize(7);
  nc_inq_varid(ncid, "lat", &varid);
  nc_get_var_double(ncid, varid, file.lat.data());
  nc_inq_varid(ncid, "lon", &varid);
  nc_get_var_double(ncid, varid, file.lon.data());
  int count = 0;
  nc_inq_nvars(ncid, &count);
  for (int v = 0; v < count; ++v) {
    char name[NC_MAX_NAME + 1];
    nc_inq_varname(ncid, v, name);
    if (std::strcmp(name, "lat") == 0 || std::strcmp(name, "lon") == 0) continue;
    nc_type type = NC_NAT;
    nc_inq_vartype(ncid, v, &type);
    // nc_get_var_double converts other number types silently, so the stored type is checked by
    // itself; a float variable could not hold values such as 0.4 bit for bit.
    EXPECT_EQ(type, NC_DOUBLE) << name;
    file.names.push_back(name);
    file.values.emplace_back(49);
    nc_get_var_double(ncid, v, file.values.back().data());
  }
  nc_close(ncid);
  return file;
}

// The reference points into file, so file must outlive it. A missing name is reported as a failure
// and gives an empty list, from which At makes NaN; that equals nothing, so the test fails without
// reading out of range.
const std::vector<double>& Values(const MapsFile& file, const std::string& name) {
  static const std::vector<double> none;
  for (std::size_t i = 0; i < file.names.size(); ++i) {
    if (file.names[i] == name) return file.values[i];
  }
  ADD_FAILURE() << "no variable " << name;
  return none;
}

// Value at row r from the SOUTH, column c.
double At(const std::vector<double>& values, int southRow, int column) {
  // The maps store rows from the south, 7 values each: row 6, column 5 is index 47.
  return values.empty() ? std::nan("") : values[static_cast<std::size_t>(southRow) * 7 + column];
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// WorldCover's codes in the north half (tree cover 10, grassland 30) and the south
// (cropland 40), at 30" as the DEM; the table's values land bit for bit.
TEST(ParameterMaps, WorldCoverClassesTakeTheirTableRows) {
  Scratch scratch;
  std::vector<double> classes;
  for (int r = 0; r < 7; ++r) {
    // These rows count from the north, the reverse of At: r < 3 here is southRow 4 to 6 there.
    for (int c = 0; c < 7; ++c) classes.push_back(r < 3 ? (c < 3 ? 10 : 30) : 40);
  }
  WriteRaster(scratch.path + "/worldcover.tif", Raster{}, classes);
  WriteTextFile(scratch.path + "/table.csv",
                "class,slopeManning,channelManning\n10,0.4,0.045\n30,0.368,0.04\n40,0.037,0.04\n50,0.0678,0.03\n");
  const ProgramResult result = PrepareBasin({"--land-cover", "worldcover.tif", "--parameter-table", "table.csv",
                                             "--min-cells", "1", "dem.tif", "run"}, scratch.path);
  ASSERT_EQ(result.status, 0) << result.output;
  // The table has four classes and the raster three of them; the message counts those of the
  // raster.
  EXPECT_TRUE(Contains(result.output, "Classes worldcover.tif: 3 classes of table.csv")) << result.output;
  const MapsFile maps = ReadMaps(scratch.path + "/run/topoData/parameters.nc");
  ASSERT_TRUE(maps.opened);
  EXPECT_EQ(maps.names, (std::vector<std::string>{"slopeManning", "channelManning"}));
  // Rows from the south: lat[0] is the southern row's centre.
  EXPECT_DOUBLE_EQ(maps.lat[0], 50.0 - 6.5 * kCell);
  EXPECT_DOUBLE_EQ(maps.lon[6], 6.0 + 6.5 * kCell);
  const std::vector<double>& slope = Values(maps, "slopeManning");
  EXPECT_EQ(At(slope, 6, 0), 0.4);   // north-west: tree cover
  EXPECT_EQ(At(slope, 6, 5), 0.368); // north: grassland
  // The class raster has grassland here too; the missing value comes from the elevation, which has
  // no data in this corner.
  EXPECT_EQ(At(slope, 6, 6), kNoParameterValue);  // the cell without elevation
  EXPECT_EQ(At(slope, 0, 3), 0.037);  // south: cropland
  EXPECT_EQ(At(Values(maps, "channelManning"), 5, 1), 0.045);

  // A preparation without maps leaves no map of an earlier one behind.
  ASSERT_EQ(PrepareBasin({"--min-cells", "1", "dem.tif", "run"}, scratch.path).status, 0);
  EXPECT_FALSE(FileExists(scratch.path + "/run/topoData/parameters.nc"));
}

// A finer raster (10", 3 x 3 of its cells per cell) gives each cell its majority.
TEST(ParameterMaps, FinerClassesGiveTheMajority) {
  Scratch scratch;
  Raster fine;
  fine.rows = fine.columns = 21;
  // Three cells to one in each direction, so 21 x 21 of them cover the same square as the 7 x 7
  // valley.
  fine.transform[1] = kCell / 3;
  fine.transform[5] = -kCell / 3;
  std::vector<double> classes;
  for (int r = 0; r < 21; ++r) {
    // Within each cell, the first two of its three rows are built-up (50), the third bare (60).
    for (int c = 0; c < 21; ++c) classes.push_back(r % 3 == 2 ? 60 : 50);
  }
  // With the three bare cells of row 2 these four make 7 of 9 bare in the north-west cell. The
  // others keep 6 built-up against 3 bare, so one cell flips and its neighbour does not.
  classes[0] = classes[1] = classes[21] = classes[22] = 60;  // the north-west cell: 5 of 9 bare
  WriteRaster(scratch.path + "/fine.tif", fine, classes);
  WriteTextFile(scratch.path + "/table.csv", "class,slopeManning\n50,0.0678\n60,0.0113\n");
  const ProgramResult result = PrepareBasin({"--land-cover", "fine.tif", "--parameter-table", "table.csv",
                                             "--min-cells", "1", "dem.tif", "run"}, scratch.path);
  ASSERT_EQ(result.status, 0) << result.output;
  // Copied, not bound to a reference: the MapsFile returned by ReadMaps is gone at the end of this
  // statement.
  const std::vector<double> slope = Values(ReadMaps(scratch.path + "/run/topoData/parameters.nc"), "slopeManning");
  EXPECT_EQ(At(slope, 6, 0), 0.0113);
  EXPECT_EQ(At(slope, 6, 1), 0.0678);
  EXPECT_EQ(At(slope, 0, 4), 0.0678);
}

// CORINE's 100 m raster on EPSG:3035 (ETRS89 LAEA), grid code 23 (broad-leaved
// forest) everywhere but 18 (pastures) in its western part, and the shipped table.
TEST(ParameterMaps, CorineOnItsEuropeanGridWithTheShippedTable) {
  Scratch scratch;
  OGRSpatialReference wgs84, laea;
  wgs84.importFromEPSG(4326);
  // Fixes the order to longitude, latitude and, for the other system, easting, northing. Without
  // it GDAL 3 follows the EPSG definition, which puts latitude first for 4326 and northing first
  // for 3035.
  wgs84.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  laea.importFromEPSG(3035);
  laea.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  OGRCoordinateTransformation* toLaea = OGRCreateCoordinateTransformation(&wgs84, &laea);
  ASSERT_NE(toLaea, nullptr);
  // A box a little wider than the valley, which spans 6 to 6.0583 E and 49.9417 to 50 N, so the
  // raster covers each of its cells.
  double x[2] = {5.99, 6.07}, y[2] = {49.93, 50.01};
  // Corners in the order south-west, south-east, north-west, north-east; Transform overwrites them
  // with metres. The index pairs below pick the two corners of one side.
  double xs[4] = {x[0], x[1], x[0], x[1]}, ys[4] = {y[0], y[0], y[1], y[1]};
  ASSERT_TRUE(toLaea->Transform(4, xs, ys));
  OGRCoordinateTransformation::DestroyCT(toLaea);
  // The sides are not parallel to the grid here, so each edge takes the outer one of its two
  // corners; west and north are also rounded outward to whole 100 m cells.
  const double west = std::floor(std::min(xs[0], xs[2]) / 100) * 100, north = std::ceil(std::max(ys[2], ys[3]) / 100) * 100;
  const double east = std::max(xs[1], xs[3]), south = std::min(ys[0], ys[1]);
  Raster corine;
  corine.epsg = 3035;
  corine.columns = static_cast<int>(std::ceil((east - west) / 100));
  corine.rows = static_cast<int>(std::ceil((north - south) / 100));
  corine.transform[0] = west;
  corine.transform[1] = 100;
  corine.transform[3] = north;
  corine.transform[5] = -100;
  corine.hasNoData = true;
  corine.noData = 48;  // as shipped
  std::vector<double> codes;
  for (int r = 0; r < corine.rows; ++r) {
    // Column 0 of the map ends less than 2 km from the raster's western edge and column 6 begins
    // more than 4 km from it, so each of the two cells checked holds a single class.
    for (int c = 0; c < corine.columns; ++c) codes.push_back(c < 20 ? 18 : 23);  // 2 km: past the first column (the grid is skewed here)
  }
  WriteRaster(scratch.path + "/corine.tif", corine, codes);
  const std::string table = std::string(RUNOFF_SOURCE_DIR) + "/docs/parameter_tables/corine.csv";
  const ProgramResult result =
      PrepareBasin({"--land-cover", "corine.tif", "--parameter-table", table, "--min-cells", "1", "dem.tif", "run"},
                   scratch.path);
  ASSERT_EQ(result.status, 0) << result.output;
  const ClassTable shipped = ReadClassTable(table);
  // Looks the expected value up in the shipped table, so the test follows the table when its
  // numbers change. An absent class or parameter gives NaN, which fails the comparison.
  auto value = [&](long long code, const char* name) {
    for (std::size_t r = 0; r < shipped.classes.size(); ++r) {
      for (std::size_t p = 0; p < shipped.parameters.size(); ++p) {
        if (shipped.classes[r] == code && kMapParameters[shipped.parameters[p]].name == std::string(name)) {
          return shipped.values[r][p];
        }
      }
    }
    return std::nan("");
  };
  const std::vector<double> slope = Values(ReadMaps(scratch.path + "/run/topoData/parameters.nc"), "slopeManning");
  EXPECT_EQ(At(slope, 3, 6), value(23, "slopeManning"));  // the east: broad-leaved forest
  EXPECT_EQ(At(slope, 3, 0), value(18, "slopeManning"));  // the west: pastures
}

TEST(ParameterMaps, ShippedTablesHoldEveryClass) {
  StartRasterLibrary();
  const std::string folder = std::string(RUNOFF_SOURCE_DIR) + "/docs/parameter_tables/";
  const ClassTable worldCover = ReadClassTable(folder + "worldcover.csv");
  EXPECT_EQ(worldCover.classes, (std::vector<long long>{10, 20, 30, 40, 50, 60, 70, 80, 90, 95, 100}));
  const ClassTable corine = ReadClassTable(folder + "corine.csv");
  // The grid codes 1 to 44 of the shipped rasters and the three-digit CLC codes.
  ASSERT_EQ(corine.classes.size(), 88u);
  for (long long code = 1; code <= 44; ++code) EXPECT_EQ(corine.classes[code - 1], code);
  EXPECT_EQ(corine.classes[44], 111);
  EXPECT_EQ(corine.classes[87], 523);
  // Row i holds grid code i + 1 and row 44 + i its three-digit partner: 1 pairs with 111 and 44
  // with 523. An edit to one of the two rows needs the same edit in the other.
  for (std::size_t i = 0; i < 44; ++i) EXPECT_EQ(corine.values[i], corine.values[44 + i]) << corine.classes[i];
  const ClassTable soil = ReadClassTable(folder + "soil_texture.csv");
  EXPECT_EQ(soil.classes.size(), 11u);
}

// A ready map of one value everywhere holds that value to the last bit: 0.4 from a
// single-precision raster is 0.4, not the float nearest to it; a double raster's value
// is taken as it is.
TEST(ParameterMaps, ReadyMapsOfOneValueHoldItExactly) {
  Scratch scratch;
  Raster single;
  single.type = GDT_Float32;
  // As a float 0.4 becomes 0.4000000059604645, so the exact comparison with 0.4 below fails if the
  // float is merely widened to double.
  WriteRaster(scratch.path + "/n.tif", single, std::vector<double>(49, 0.4));
  Raster twice = single;
  twice.type = GDT_Float64;
  // Has more digits than a float can carry, so a detour through single precision would show.
  WriteRaster(scratch.path + "/depth.tif", twice, std::vector<double>(49, 1.2345678901234567));
  const ProgramResult result =
      PrepareBasin({"--parameter-map", "slopeManning=n.tif", "--parameter-map=soilDepth=depth.tif", "--min-cells", "1",
                    "dem.tif", "run"}, scratch.path);
  ASSERT_EQ(result.status, 0) << result.output;
  const MapsFile maps = ReadMaps(scratch.path + "/run/topoData/parameters.nc");
  EXPECT_EQ(maps.names, (std::vector<std::string>{"slopeManning", "soilDepth"}));
  EXPECT_EQ(At(Values(maps, "slopeManning"), 2, 2), 0.4);
  EXPECT_EQ(At(Values(maps, "soilDepth"), 0, 0), 1.2345678901234567);
}

// Land cover and soil texture together, and a ready map that replaces what a table
// set: each parameter from its last source, the others not in the file.
TEST(ParameterMaps, LandCoverSoilAndReadyMapsInTheirOrder) {
  Scratch scratch;
  WriteRaster(scratch.path + "/lc.tif", Raster{}, std::vector<double>(49, 40));
  std::vector<double> texture(49, 4);  // loam, and sand in the southern row
  // Indexes 42 to 48 are the last row written, the southern one, which At finds at southRow 0.
  for (int c = 0; c < 7; ++c) texture[static_cast<std::size_t>(42 + c)] = 1;
  WriteRaster(scratch.path + "/soil.tif", Raster{}, texture);
  Raster single;
  single.type = GDT_Float32;
  WriteRaster(scratch.path + "/n.tif", single, std::vector<double>(49, 0.25));
  const std::string tables = std::string(RUNOFF_SOURCE_DIR) + "/docs/parameter_tables/";
  const ProgramResult result = PrepareBasin(
      {"--land-cover", "lc.tif", "--parameter-table", tables + "worldcover.csv", "--soil", "soil.tif", "--soil-table",
       tables + "soil_texture.csv", "--parameter-map", "slopeManning=n.tif", "--min-cells", "1", "dem.tif", "run"},
      scratch.path);
  ASSERT_EQ(result.status, 0) << result.output;
  const MapsFile maps = ReadMaps(scratch.path + "/run/topoData/parameters.nc");
  EXPECT_EQ(maps.names, (std::vector<std::string>{"slopeManning", "channelManning", "hydraulicConductivity",
                                                  "conductivityExponent"}));
  EXPECT_EQ(At(Values(maps, "slopeManning"), 3, 3), 0.25);     // the ready map over the cropland's 0.037
  EXPECT_EQ(At(Values(maps, "channelManning"), 3, 3), 0.04);   // cropland
  EXPECT_EQ(At(Values(maps, "hydraulicConductivity"), 3, 3), 3.667e-06);  // loam
  EXPECT_EQ(At(Values(maps, "hydraulicConductivity"), 0, 3), 5.833e-05);  // sand
  EXPECT_EQ(At(Values(maps, "conductivityExponent"), 0, 3), 5.882);
}

// Cosby et al. (1984), table 4, by hand for 40 % sand and 20 % clay:
// log10 Ks = -0.60 + 0.0126 x 40 - 0.0064 x 20 = -0.224, Ks = 0.59704 in/h
// = 0.59704 x 0.0254 / 3600 = 4.2125e-6 m/s; b = 3.10 + 0.157 x 20 - 0.003 x 40 = 6.12,
// exponent 2 b + 3 = 15.24.
TEST(ParameterMaps, SandAndClayByCosby) {
  const SoilHydraulics soil = CosbyPedotransfer(40.0, 20.0);
  // The tolerance covers the rounding of the hand calculation to five digits; the exponent comes
  // out by hand without rounding and is held to 1e-12.
  EXPECT_NEAR(soil.conductivity, 4.2125e-6, 0.0001e-6);
  EXPECT_NEAR(soil.exponent, 15.24, 1e-12);
  Scratch scratch;
  Raster percent;
  percent.type = GDT_Float32;
  WriteRaster(scratch.path + "/sand.tif", percent, std::vector<double>(49, 40.0));
  WriteRaster(scratch.path + "/clay.tif", percent, std::vector<double>(49, 20.0));
  const ProgramResult result =
      PrepareBasin({"--sand", "sand.tif", "--clay", "clay.tif", "--min-cells", "1", "dem.tif", "run"}, scratch.path);
  ASSERT_EQ(result.status, 0) << result.output;
  const MapsFile maps = ReadMaps(scratch.path + "/run/topoData/parameters.nc");
  // Exact, because 40 and 20 survive the float raster unchanged and the program is expected to
  // give what CosbyPedotransfer gives for them.
  EXPECT_EQ(At(Values(maps, "hydraulicConductivity"), 1, 1), soil.conductivity);
  EXPECT_EQ(At(Values(maps, "conductivityExponent"), 1, 1), soil.exponent);
}

TEST(ParameterMaps, RefusalsNameTheFileAndWhatWasFoundAndWriteNothing) {
  // write puts the inputs of one case into its folder, and arguments leaves out the trailing
  // dem.tif and run, which the loop adds. Status 1 stands for inputs that cannot be used, 2 for a
  // command line that is wrong.
  const struct {
    const char* name;
    std::function<void(const std::string&)> write;
    std::vector<std::string> arguments;
    int status;
    const char* message;
  } refusals[] = {
      {"a class missing from the table",
       [](const std::string& f) {
         std::vector<double> classes(49, 10);
         // Indexes 40 to 44 give five cells of class 95 and index 20 one of class 100, which makes
         // the message show both the plural and the singular.
         for (int i = 0; i < 5; ++i) classes[static_cast<std::size_t>(40 + i)] = 95;
         classes[20] = 100;
         WriteRaster(f + "/lc.tif", Raster{}, classes);
         WriteTextFile(f + "/table.csv", "class,slopeManning\n10,0.4\n");
       },
       {"--land-cover", "lc.tif", "--parameter-table", "table.csv"}, 1,
       "lc.tif: classes 95 (5 cells), 100 (1 cell) are not in table.csv"},
      {"a negative Manning's n in the table",
       [](const std::string& f) {
         WriteRaster(f + "/lc.tif", Raster{}, std::vector<double>(49, 10));
         WriteTextFile(f + "/table.csv", "class,slopeManning,channelManning\n10,0.4,0.04\n20,-0.1,0.04\n");
       },
       {"--land-cover", "lc.tif", "--parameter-table", "table.csv"}, 1,
       "table.csv, line 3: class 20 sets slopeManning to -0.1; it must be greater than 0"},
      {"a name that is no parameter in the table",
       [](const std::string& f) {
         WriteRaster(f + "/lc.tif", Raster{}, std::vector<double>(49, 10));
         WriteTextFile(f + "/table.csv", "class,roughness\n10,0.4\n");
       },
       {"--land-cover", "lc.tif", "--parameter-table", "table.csv"}, 1,
       "table.csv: \"roughness\" in the header is no parameter of a map"},
      {"a soil depth below the run's capillary depth",
       [](const std::string& f) {
         Raster layout;
         layout.type = GDT_Float32;
         // A depth of 0.1 m is above 0 and fails only against the capillary depth of 0.15 m in
         // param-event.dat, hence the message names both files.
         WriteRaster(f + "/depth.tif", layout, std::vector<double>(49, 0.1));
       },
       {"--parameter-map", "soilDepth=depth.tif"}, 1,
       "depth.tif and param-event.dat: soilDepth 0.1 m is below capillaryDepth 0.15 m at column 1, row 7"},
      {"a map of another grid",
       [](const std::string& f) {
         Raster elsewhere;
         // One degree east of the valley, which ends at 6.0583 E, so nothing overlaps and all 48
         // cells with elevation stay without a value.
         elsewhere.transform[0] = 7.0;
         elsewhere.type = GDT_Float32;
         WriteRaster(f + "/n.tif", elsewhere, std::vector<double>(49, 0.4));
       },
       {"--parameter-map", "slopeManning=n.tif"}, 1,
       "n.tif leaves 48 of the 48 cells with elevation without a value (it lies on another grid or holds no data "
       "there); the first at column 1, row 7"},
      {"a raster without a coordinate system",
       [](const std::string& f) {
         Raster bare;
         bare.epsg = 0;
         WriteRaster(f + "/lc.tif", bare, std::vector<double>(49, 10));
         WriteTextFile(f + "/table.csv", "class,slopeManning\n10,0.4\n");
       },
       {"--land-cover", "lc.tif", "--parameter-table", "table.csv"}, 1,
       "lc.tif has no coordinate system, so its cells cannot be placed over the study area"},
      {"sand and clay beyond 100 %",
       [](const std::string& f) {
         Raster layout;
         layout.type = GDT_Float32;
         // Each share is a possible percentage; only the sum, 110 %, is not.
         WriteRaster(f + "/sand.tif", layout, std::vector<double>(49, 70.0));
         WriteRaster(f + "/clay.tif", layout, std::vector<double>(49, 40.0));
       },
       {"--sand", "sand.tif", "--clay", "clay.tif"}, 1, "sand.tif and clay.tif: sand 70 % and clay 40 % at"},
      {"a land cover without its table", [](const std::string&) {}, {"--land-cover", "lc.tif"}, 2,
       "--land-cover needs --parameter-table, which is missing"},
      {"a map of no parameter", [](const std::string&) {}, {"--parameter-map", "roughness=n.tif"}, 2,
       "--parameter-map needs NAME=RASTER"},
  };
  for (const auto& refusal : refusals) {
    SCOPED_TRACE(refusal.name);
    // Set up anew for each case, so a file written for one cannot satisfy or spoil the next; the
    // checks below that nothing was written depend on it.
    Scratch scratch;
    refusal.write(scratch.path);
    std::vector<std::string> arguments = refusal.arguments;
    arguments.insert(arguments.end(), {"dem.tif", "run"});
    const ProgramResult result = PrepareBasin(arguments, scratch.path);
    EXPECT_EQ(result.status, refusal.status) << result.output;
    EXPECT_TRUE(Contains(result.output, refusal.message)) << result.output;
    EXPECT_FALSE(FileExists(scratch.path + "/run/param-event.dat"));
    EXPECT_FALSE(FileExists(scratch.path + "/run/topoData/parameters.nc"));
  }
}

}  // namespace

}  // namespace runoff
