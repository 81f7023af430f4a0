// prepare_basin's outputs for a GIS and its inputs as they come, run as a user runs
// it on small GeoTIFFs: basins above outlets, streams and basins as GeoPackages,
// GeoTIFF copies, sinks, breaching, resampled models, and a message on standard
// error with status 1 and nothing written for every input it cannot use.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <gdal_priv.h>
#include <ogrsf_frmts.h>
#include <string>
#include <vector>

#include "prepare_program_support.h"
#include "test_support.h"

namespace runoff {

namespace {

namespace fs = std::filesystem;

const std::string kPrepareBasin = PREPARE_BASIN_PROGRAM;

// The valley of the algorithm tests, 7 x 7: sides falling 3 m per cell to the middle
// column, which falls 1 m per cell to the south edge.
std::vector<float> Valley() {
  // Row 0 is the north row. The heights run from 10 m at the foot of the valley (row 6, column 3)
  // to 25 m in the two northern corners (10 + 3 x 3 + 6); the resampling test relies on this
  // range.
  std::vector<float> values;
  for (int r = 0; r < 7; ++r) {
    for (int c = 0; c < 7; ++c) values.push_back(10.0f + 3.0f * std::abs(c - 3) + (6 - r));
  }
  return values;
}

// Coordinate system, corner and cell size stay at the defaults of TiffLayout. Centre and the
// expected coordinates below count on a north-west corner at 6 degrees east, 50 degrees north and
// on cells of 1/120 degree.
TiffLayout ValleyLayout() {
  TiffLayout layout;
  layout.rows = 7;
  layout.columns = 7;
  layout.hasNoData = true;
  layout.noData = -9999;
  return layout;
}

// "LON,LAT" of the centre of the valley cell at row, column (row 0 north).
std::string Centre(int row, int column) {
  char text[64];
  // The half cell puts the point in the middle, so rounding to six decimals cannot push it into a
  // neighbour. Row 5, column 3 gives 6.029167,49.954167.
  std::snprintf(text, sizeof text, "%.6f,%.6f", 6.0 + (column + 0.5) / 120, 50.0 - (row + 0.5) / 120);
  return text;
}

// Owns the folder of one test. The path is initialised before the constructor body runs, which
// needs it to write dem.tif. The destructor also runs when an ASSERT leaves the test early, and it
// keeps the folder if anything has failed, so that the outputs can be looked at.
struct Scratch {
  std::string path = MakeScratchFolder("prepare_gis");
  Scratch() { WriteTiff(path + "/dem.tif", ValleyLayout(), Valley()); }
  ~Scratch() {
    if (!::testing::Test::HasFailure()) RemoveTree(path);
  }
};

// Runs the program inside the given folder, which is why the tests can pass bare names such as
// dem.tif and run. With errorsToOutput false, the result's output holds standard output without
// the error messages.
ProgramResult PrepareBasin(const std::vector<std::string>& args, const std::string& folder, bool errorsToOutput = true) {
  std::vector<std::string> argv = {kPrepareBasin};
  argv.insert(argv.end(), args.begin(), args.end());
  ChildProgram child = StartChild(argv, folder, errorsToOutput);
  SendAll(child.input, "");
  return CollectOutput(child.pid, child.output);
}

// One feature copied out of GDAL, so that it outlives the dataset. Each field is kept as
// "name=value" in the order of the layer, which lets one comparison check names, order and values
// together.
struct Feature {
  std::vector<std::string> fields;
  std::string geometry;  // WKT
};

// Gives an empty list both when the file cannot be opened and when it has no such layer, so
// callers assert the size before they index into the result.
std::vector<Feature> ReadLayer(const std::string& path, const std::string& layerName) {
  GDALAllRegister();
  std::vector<Feature> features;
  GDALDataset* dataset = GDALDataset::Open(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY);
  if (dataset == nullptr) return features;
  OGRLayer* layer = dataset->GetLayerByName(layerName.c_str());
  if (layer != nullptr) {
    // Each feature belongs to this loop once it is read: its contents are copied into f and it is
    // destroyed before the next one is fetched.
    while (OGRFeature* feature = layer->GetNextFeature()) {
      Feature f;
      for (int i = 0; i < feature->GetFieldCount(); ++i) {
        f.fields.push_back(std::string(feature->GetFieldDefnRef(i)->GetNameRef()) + "=" +
                           feature->GetFieldAsString(i));
      }
      if (feature->GetGeometryRef() != nullptr) f.geometry = feature->GetGeometryRef()->exportToWkt();
      features.push_back(f);
      OGRFeature::DestroyFeature(feature);
    }
  }
  GDALClose(dataset);
  return features;
}

TEST(PrepareBasinGis, HelpNamesTheOptions) {
  Scratch scratch;
  ProgramResult help = PrepareBasin({"--help"}, scratch.path);
  EXPECT_EQ(help.status, 0);
  for (const char* option : {"--outlet LON,LAT", "--snap CELLS", "--breach", "--breach-length N", "--sinks FILE",
                             "--stream-cells N", "--geotiff", "--resample", "edgeCells.dat", "streams.gpkg"}) {
    EXPECT_NE(help.output.find(option), std::string::npos) << option;
  }
}

// In this valley each row drains sideways to the middle column, so the floor cell of row r
// collects 7 x (r + 1) cells: 28 at row 3 and 42 at row 5. The expected numbers below follow from
// that. Outlet 2 lies upstream of outlet 1, so its 28 cells are taken out of the basin of outlet
// 1, leaving 14.
TEST(PrepareBasinGis, OutletsListOnlyTheirBasinsAndTellWhichReachTheEdge) {
  Scratch scratch;
  // The second outlet lies beside the valley floor and snaps onto it, to the cell of
  // largest accumulation within one cell: the floor cell south-east of it.
  ProgramResult result = PrepareBasin({"--outlet", Centre(5, 3), "--outlet=" + Centre(2, 2), "--snap", "1", "dem.tif", "run"},
                             scratch.path);
  ASSERT_EQ(result.status, 0) << result.output;
  EXPECT_NE(result.output.find("Outlet 2: column 4, row 4 (counted from 1 at the west and at the south), 28 cells "
                               "above it; moved from column 3, row 5"),
            std::string::npos)
      << result.output;
  EXPECT_NE(result.output.find("Note: river 1 may be cut off: 4 of its cells lie on the grid's edge or next to no "
                               "data, the first at column 1, row 3"),
            std::string::npos)
      << result.output;
  const std::string run = scratch.path + "/run/topoData/";
  const std::string list = ReadWholeFile(run + "riverNumList.dat");
  // One line per outlet and no more: basins that end at the grid's edge are not listed.
  EXPECT_EQ(std::count(list.begin(), list.end(), '\n'), 2);
  // River number, column, row and cells come first. Rows count from 1 at the south, so row 5 from
  // the north is row 2 here, and outlet 2, moved to row 3, is at row 4.
  EXPECT_EQ(list.substr(0, 12), "1 4 2 14 10 ");
  EXPECT_EQ(list.substr(list.find('\n') + 1, 12), "2 4 4 28 15 ");
  // River 1 covers rows 4 and 5, whose two end cells each make 4 edge cells. River 2 covers rows 0
  // to 3: the 7 cells of the north row and two in each of the other three make 13. The last two
  // numbers are the column and row of the first such cell.
  EXPECT_EQ(ReadWholeFile(run + "edgeCells.dat"), "1 4 1 3\n2 13 1 7\n");
  std::vector<std::int32_t> rivers = ReadInt32File(run + "riverNum.bin");  // rows from the south
  EXPECT_EQ(std::count(rivers.begin(), rivers.end(), -1), 7) << "the south row, below outlet 1";
  // The file starts with the south row, so index 7 x 6 + 3 is the north end of the floor and 7 x 2
  // + 3 is row 4 from the north, the first floor cell below outlet 2.
  EXPECT_EQ(rivers[7 * 6 + 3], 2);
  EXPECT_EQ(rivers[7 * 2 + 3], 1);

  // Streams of 20 cells or more (the channel threshold): the floor from row 2 down,
  // cut below outlet 2.
  std::vector<Feature> streams = ReadLayer(run + "streams.gpkg", "streams");
  // Row 1 collects 14 cells and row 2 collects 21, so the channel starts at row 2.
  ASSERT_EQ(streams.size(), 2u);
  // The line passes the centres of rows 2 and 3 and runs on to row 4, the first cell of river 1,
  // so the two lines meet. Its two steps of 0.9266 km make 1.8532 km, while the accumulation is
  // that of row 3, its last own cell.
  EXPECT_EQ(streams[0].fields, (std::vector<std::string>{"strahler=1", "accumulation=28", "length_km=1.8532", "river=2"}));
  EXPECT_EQ(streams[0].geometry, "LINESTRING (6.02916666666667 49.9791666666667,6.02916666666667 49.9708333333333,"
                                 "6.02916666666667 49.9625)");
  EXPECT_EQ(streams[1].fields, (std::vector<std::string>{"strahler=1", "accumulation=42", "length_km=0.9266", "river=1"}));
  std::vector<Feature> basins = ReadLayer(run + "basins.gpkg", "basins");
  ASSERT_EQ(basins.size(), 2u);
  EXPECT_EQ(basins[0].fields[0], "river=1");
  EXPECT_EQ(basins[0].fields[1], "cells=14");
  // The outline follows the edges of the cells, not their centres: seven columns reach 6 + 7/120
  // degrees east and four rows reach down to 50 - 4/120 degrees north.
  EXPECT_EQ(basins[1].geometry,
            "MULTIPOLYGON (((6 50,6.0 49.9666666666667,6.05833333333333 49.9666666666667,6.05833333333333 50.0,6 50)))");
}

TEST(PrepareBasinGis, BadInputStopsOnStandardErrorAndWritesNothing) {
  Scratch scratch;
  // Seven columns but only six rows, hence 42 values; it serves as a sink raster that does not fit
  // the model.
  TiffLayout small = ValleyLayout();
  small.rows = 6;
  WriteTiff(scratch.path + "/small.tif", small, std::vector<float>(42, 0.0f));
  TiffLayout bare = ValleyLayout();
  bare.epsg = 0;
  bare.transform[1] = 1.0 / 240;
  bare.transform[5] = -1.0 / 240;
  WriteTiff(scratch.path + "/bare.tif", bare, Valley());
  std::vector<float> holed = Valley();
  // The hole is where outlet 2 of the second case lies. That case gives no --snap, so the outlet
  // cannot move off it.
  holed[7 * 2 + 2] = -9999;
  WriteTiff(scratch.path + "/holed.tif", ValleyLayout(), holed);
  struct Case {
    std::vector<std::string> args;
    std::string message;
    int status;  // 2: a usage error, 1: an input that cannot be used
  };
  // In the case of two outlets at one place, both snap to row 5, column 3: with 42 cells it has
  // the largest accumulation within one cell of either point. That is column 4, row 2 when counted
  // from the south.
  const std::vector<Case> cases = {
      {{"--outlet", "5.9,49.97", "dem.tif", "run"},
       "Outlet 1 (5.9,49.97) lies outside the elevation model (west 6.000000, east 6.058333, south 49.941667, north 50.000000)", 1},
      {{"--outlet", Centre(3, 3), "--outlet", Centre(2, 2), "holed.tif", "run"}, "Outlet 2 (" + Centre(2, 2) + ") lies on a cell without data", 1},
      {{"--outlet", Centre(6, 3), "dem.tif", "run"}, "lies on the grid's outer ring", 1},
      {{"--outlet", Centre(4, 3), "--outlet", Centre(4, 2), "--snap", "1", "dem.tif", "run"},
       "Outlets 1 and 2 both lie at column 4, row 2", 1},
      {{"--outlet", "6.1", "dem.tif", "run"}, "--outlet needs LON,LAT in degrees, such as 6.13,49.61, not \"6.1\"", 2},
      {{"--snap", "2", "dem.tif", "run"}, "--snap belongs to --outlet, which is missing", 2},
      {{"--breach-length", "9", "dem.tif", "run"}, "--breach-length belongs to --breach, which is missing", 2},
      {{"--breach=yes", "dem.tif", "run"}, "--breach takes no value", 2},
      {{"--sinks", "small.tif", "dem.tif", "run"}, "small.tif has 7 x 6 cells, the elevation model 7 x 7; the sinks must lie on the same grid", 1},
      {{"--sinks", "missing.tif", "dem.tif", "run"}, "Cannot open the sink raster missing.tif", 1},
      {{"--resample", "bare.tif", "run"}, "bare.tif has no coordinate system", 1},
      {{"bare.tif", "run"}, "bare.tif has no coordinate system", 1},
  };
  for (const Case& c : cases) {
    // Each case runs twice. The first run leaves standard error out and must not show the message;
    // the second merges it in and must show it. Together they prove that the message goes to
    // standard error.
    ProgramResult result = PrepareBasin(c.args, scratch.path, false);
    EXPECT_EQ(result.status, c.status) << c.message;
    EXPECT_EQ(result.output.find(c.message), std::string::npos) << "on standard output: " << c.message;
    ProgramResult both = PrepareBasin(c.args, scratch.path, true);
    EXPECT_NE(both.output.find(c.message), std::string::npos) << both.output;
    EXPECT_NE(both.output.find("prepare_basin: "), std::string::npos) << both.output;
    // Checked after both runs, so neither may have left an output folder behind.
    EXPECT_FALSE(fs::exists(scratch.path + "/run")) << c.message;
  }
}

TEST(PrepareBasinGis, GeoTiffCopiesHoldTheRasterValuesNorthUp) {
  Scratch scratch;
  std::vector<float> holed = Valley();
  holed[0] = -9999;
  WriteTiff(scratch.path + "/holed.tif", ValleyLayout(), holed);
  ProgramResult result = PrepareBasin({"--geotiff", "holed.tif", "run"}, scratch.path);
  ASSERT_EQ(result.status, 0) << result.output;
  const std::string topo = scratch.path + "/run/topoData/";
  GDALAllRegister();
  for (const char* name : {"modDem", "flowDir", "flowAcc", "riverNum"}) {
    SCOPED_TRACE(name);
    GDALDataset* tif = GDALDataset::Open((topo + name + ".tif").c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY);
    ASSERT_NE(tif, nullptr);
    double t[6];
    ASSERT_EQ(tif->GetGeoTransform(t), CE_None);
    EXPECT_EQ(std::vector<double>(t, t + 6), (std::vector<double>{6.0, 1.0 / 120, 0.0, 50.0, 0.0, -1.0 / 120}));
    EXPECT_TRUE(tif->GetSpatialRef() != nullptr && tif->GetSpatialRef()->GetEPSGGeogCS() == 4326);
    // A double holds every 32-bit integer and every float exactly, so one buffer type serves all
    // four rasters and the values can be compared without a tolerance.
    std::vector<double> values(49);
    ASSERT_EQ(tif->GetRasterBand(1)->RasterIO(GF_Read, 0, 0, 7, 7, values.data(), 7, 7, GDT_Float64, 0, 0), CE_None);
    int hasNoData = 0;
    const double noData = tif->GetRasterBand(1)->GetNoDataValue(&hasNoData);
    EXPECT_TRUE(hasNoData);
    EXPECT_EQ(values[0], noData) << "the north-west corner has no data";
    GDALClose(tif);
    std::vector<double> fromBin(49);
    if (std::string(name) == "modDem") {
      std::vector<float> bin = ReadFloat32File(topo + name + ".bin");
      for (int i = 0; i < 49; ++i) fromBin[static_cast<std::size_t>(i)] = bin[static_cast<std::size_t>(i)];
    } else {
      std::vector<std::int32_t> bin = ReadInt32File(topo + name + ".bin");
      for (int i = 0; i < 49; ++i) fromBin[static_cast<std::size_t>(i)] = bin[static_cast<std::size_t>(i)];
    }
    for (int r = 0; r < 7; ++r) {
      for (int c = 0; c < 7; ++c) {
        // The corner without data was compared with the GeoTIFF's own no-data value above.
        if (r == 0 && c == 0) continue;
        // The GeoTIFF starts with the north row and the .bin file with the south row, so row r
        // matches row 6 - r: the cell at row 0, column 3 is value 3 here and value 45 there.
        EXPECT_EQ(values[static_cast<std::size_t>(r * 7 + c)], fromBin[static_cast<std::size_t>((6 - r) * 7 + c)])
            << r << " " << c;
      }
    }
  }
}

TEST(PrepareBasinGis, SinksStayAndBreachingCutsADam) {
  Scratch scratch;
  // A dam of 30 m across the valley in row 5 with a notch of 15 m in the floor
  // (11 m), and a hollow of 11 m above it in rows 3 and 4 (floor 13 and 12 m).
  std::vector<float> dammed = Valley();
  // Columns 0 and 6 keep their 20 m, which is still above the notch, so water behind the dam
  // spills at 15 m. The notch must be set after this loop, which also covers column 3.
  for (int c = 1; c <= 5; ++c) dammed[static_cast<std::size_t>(5 * 7 + c)] = 30.0f;
  dammed[5 * 7 + 3] = 15.0f;
  dammed[4 * 7 + 3] = 11.0f;
  dammed[3 * 7 + 3] = 11.0f;
  WriteTiff(scratch.path + "/dammed.tif", ValleyLayout(), dammed);
  std::vector<float> sink(49, 0.0f);
  // The one marked cell is the lower hollow cell. As a sink it is an outlet itself, so nothing has
  // to be filled up to the notch and the dam stays as it was.
  sink[4 * 7 + 3] = 1.0f;
  WriteTiff(scratch.path + "/sinks.tif", ValleyLayout(), sink);
  struct Case {
    std::vector<std::string> options;
    float hollow;  // (4, 3) afterwards
    float dam;     // (5, 3)
  };
  const std::vector<Case> cases = {
      {{}, 15.0f, 15.0f},  // a lake up to the notch
      {{"--breach"}, 11.0f, 11.0f},  // the notch cut down to the hollow
      {{"--sinks", "sinks.tif"}, 11.0f, 15.0f},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"dammed.tif", "run"});
    ProgramResult result = PrepareBasin(args, scratch.path);
    ASSERT_EQ(result.status, 0) << result.output;
    std::vector<float> dem = ReadFloat32File(scratch.path + "/run/topoData/modDem.bin");
    // modDem.bin starts with the south row, so row 4 from the north is row 6 - 4 = 2 in the file.
    EXPECT_EQ(dem[(6 - 4) * 7 + 3], c.hollow) << args[0];
    EXPECT_EQ(dem[(6 - 5) * 7 + 3], c.dam) << args[0];
    // The next case writes to the same folder name and must not find, or be judged by, the results
    // of this one.
    RemoveTree(scratch.path + "/run");
  }
}

TEST(PrepareBasinGis, ResampleWarpsFinerAndProjectedModelsToTheGrid) {
  Scratch scratch;
  // 15" cells, 4 x 4: each 30" cell averages four, one of them without data.
  TiffLayout fine;
  fine.rows = 4;
  fine.columns = 4;
  fine.hasNoData = true;
  fine.noData = -9999;
  fine.transform[1] = 1.0 / 240;
  fine.transform[5] = -1.0 / 240;
  std::vector<float> values = {1, 2, 10, 20, 3, 4, 30, -9999, 5, 5, 7, 7, 5, 5, 7, 7};
  WriteTiff(scratch.path + "/fine.tif", fine, values);
  // Without --resample the finer model is refused, and the message must point to the option that
  // would accept it.
  ProgramResult refused = PrepareBasin({"fine.tif", "run"}, scratch.path);
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.output.find("(--resample warps it to that grid)"), std::string::npos) << refused.output;
  // A model already on the grid is taken as it is.
  ASSERT_EQ(PrepareBasin({"dem.tif", "plain"}, scratch.path).status, 0);
  ProgramResult same = PrepareBasin({"--resample", "dem.tif", "same"}, scratch.path);
  ASSERT_EQ(same.status, 0) << same.output;
  // A model already on the grid must not be warped: no such message appears, and the files match
  // those of the run without the option.
  EXPECT_EQ(same.output.find("Resampled"), std::string::npos);
  for (const char* file : {"modDem.bin", "flowDir.bin", "riverNumList.dat"}) {
    EXPECT_EQ(ReadWholeFile(scratch.path + "/same/topoData/" + file), ReadWholeFile(scratch.path + "/plain/topoData/" + file));
  }

  ProgramResult result = PrepareBasin({"--resample", "fine.tif", "run"}, scratch.path);
  ASSERT_EQ(result.status, 0) << result.output;
  EXPECT_NE(result.output.find("Resampled: 4 x 4 cells warped to the 30\" WGS 84 grid"), std::string::npos);
  // South row first: 5 and 7, then (1 + 2 + 3 + 4) / 4 = 2.5 and (10 + 20 + 30) / 3 = 20. The cell
  // without data is left out of both the sum and the count; taken as a height it would pull the
  // last value far below zero.
  EXPECT_EQ(ReadFloat32File(scratch.path + "/run/topoData/modDem.bin"), (std::vector<float>{5, 7, 2.5f, 20}));

  // The valley in UTM zone 32 with 1 km cells: warped to about 10 x 8 cells of 30".
  TiffLayout utm = ValleyLayout();
  utm.epsg = 32632;
  // Corner and cell size are in metres here, so the whole transform in degrees has to be replaced
  // along with the coordinate system.
  double transform[6] = {360000, 1000, 0, 5540000, 0, -1000};
  std::copy(transform, transform + 6, utm.transform);
  WriteTiff(scratch.path + "/utm.tif", utm, Valley());
  result = PrepareBasin({"--resample", "utm.tif", "utm"}, scratch.path);
  ASSERT_EQ(result.status, 0) << result.output;
  std::vector<std::string> parameters = ReadWords(scratch.path + "/utm/param-event.dat");
  ASSERT_EQ(parameters.size(), 22u);
  // At 50 degrees north, 30" are about 0.6 km from west to east and 0.93 km from south to north,
  // so 7 km need more than ten columns and about eight rows.
  EXPECT_GE(std::stoi(parameters[0]), 10);
  EXPECT_GE(std::stoi(parameters[1]), 8);
  std::vector<float> dem = ReadFloat32File(scratch.path + "/utm/topoData/modDem.bin");
  ASSERT_EQ(dem.size(), static_cast<std::size_t>(std::stoi(parameters[0]) * std::stoi(parameters[1])));
  for (float z : dem) {
    // Averages cannot leave the valley's range of 10 to 25 m. A value between -9999 and 10 would
    // mean that no-data cells were mixed into an average.
    EXPECT_TRUE(z == -9999.0f || (z >= 10.0f && z <= 25.0f)) << z;
  }
}

}  // namespace

}  // namespace runoff
