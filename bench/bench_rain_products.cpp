// prepare_rain on a year of rain: a CF-NetCDF file of hourly ERA5-Land-like total
// precipitation (int16 packed metres, 0.1 degree, 8760 steps) over a study area of
// 2000 x 2000 cells of 30" (16.7 degrees square), timed end to end with the peak
// memory of the prepare_rain process; then the rain volume over the study area kept
// by the area-weighted rain grid of a latitude/longitude source and by the warp of a
// projected one (1 km Lambert azimuthal equal-area pixels, as radar composites).
//
//   bench_rain_products FOLDER [HOURS]
//
// FOLDER receives the generated files and the run folder (about 1 GB for a year).
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <gdal_priv.h>
#include <netcdf.h>
#include <numbers>
#include <ogr_spatialref.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

#include "parameter_file.h"
#include "rain_regrid.h"
#include "rain_source.h"
#include "gdal_errors.h"
#include "raster_io.h"
#include "run_parameters_text.h"
#include "stop.h"
#include "terrain_grid.h"

// Handed to posix_spawn in BenchMain, so that prepare_rain runs with the same environment
// variables as the benchmark.
extern char** environ;

using namespace runoff;

namespace {

// 30 arc-seconds in degrees: 2000 cells span 16.67 degrees and 1000 cells 8.33.
constexpr double kCell = 1.0 / 120;

// For netCDF calls whose failure makes the rest pointless: it prints the library's own message and
// ends the whole process with status 1, so callers never see an error code.
void Check(int status, const char* what) {
  if (status != NC_NOERR) {
    std::fprintf(stderr, "%s: %s\n", what, nc_strerror(status));
    std::exit(1);
  }
}

// The only file written is the parameter file, beside an empty input folder. Size and north-west
// corner are set by hand before the default parameters are derived from the grid; its other fields
// stay as MakeTerrainGrid leaves them for a 1 x 1 grid.
void WriteRunFolder(const std::string& run, double west, double north, int columns, int rows) {
  TerrainGrid grid = MakeTerrainGrid(1, 1);
  grid.rows = rows;
  grid.columns = columns;
  grid.westLongitude = west;
  grid.northLatitude = north;
  std::system(("mkdir -p " + run + "/input").c_str());
  std::FILE* file = std::fopen((run + "/param-event.dat").c_str(), "wb");
  const std::string text = FormatParameterFile(DefaultParameterValues(grid));
  std::fwrite(text.data(), 1, text.size(), file);
  std::fclose(file);
}

// A storm that drifts eastward, raining about a tenth of the hours at any point.
double StormMillimetres(int hour, double lon, double lat) {
  // The storm centre starts at 5.0 E, moves 0.7 degrees east an hour and jumps back after 17
  // degrees, about once a day: hour 10 is at 12.0 E, hour 25 (17.5, less 17) at 5.5 E.
  const double x = lon - 5.0 - std::fmod(hour * 0.7, 17.0);
  // The centre also swings between 40.5 and 52.5 N, one full swing taking about 1885 hours.
  const double y = lat - 46.5 - 6.0 * std::sin(hour / 300.0);
  // Distance squared in units of 2 degrees, so the cut at 9 lies 6 degrees from the centre. The
  // rain there is 8 exp(-9), about 0.001 mm, which rounds to zero in the packed file, so the cut
  // leaves no step in it.
  const double r2 = (x * x + y * y) / 4.0;
  return r2 < 9.0 ? 8.0 * std::exp(-r2) : 0.0;
}

// The year's file, written one step at a time (deflated int16, chunks of one step).
void WriteYear(const std::string& path, int hours, int columns, int rows, double lon0, double lat0) {
  int ncid = -1, time = -1, lat = -1, lon = -1;
  Check(nc_create(path.c_str(), NC_CLOBBER | NC_NETCDF4, &ncid), path.c_str());
  Check(nc_def_dim(ncid, "valid_time", static_cast<size_t>(hours), &time), "valid_time");
  Check(nc_def_dim(ncid, "latitude", static_cast<size_t>(rows), &lat), "latitude");
  Check(nc_def_dim(ncid, "longitude", static_cast<size_t>(columns), &lon), "longitude");
  int timeId = -1, latId = -1, lonId = -1, tpId = -1;
  nc_def_var(ncid, "valid_time", NC_INT64, 1, &time, &timeId);
  // The length is the count of characters without the closing null, so it has to change together
  // with the text.
  nc_put_att_text(ncid, timeId, "units", 24, "seconds since 1970-01-01");
  nc_def_var(ncid, "latitude", NC_DOUBLE, 1, &lat, &latId);
  nc_put_att_text(ncid, latId, "units", 13, "degrees_north");
  nc_def_var(ncid, "longitude", NC_DOUBLE, 1, &lon, &lonId);
  nc_put_att_text(ncid, lonId, "units", 12, "degrees_east");
  // The last dimension varies fastest, so one time step is a contiguous block of rows x columns,
  // the layout of the frame buffer below.
  const int dims[3] = {time, lat, lon};
  nc_def_var(ncid, "tp", NC_SHORT, 3, dims, &tpId);
  const size_t chunks[3] = {1, static_cast<size_t>(rows), static_cast<size_t>(columns)};
  nc_def_var_chunking(ncid, tpId, NC_CHUNKED, chunks);
  // Byte shuffle on, deflate on, at level 1, the fastest.
  nc_def_var_deflate(ncid, tpId, 1, 1, 1);
  nc_put_att_text(ncid, tpId, "units", 1, "m");
  // One count is 0.01 mm. The storm's peak of 8 mm becomes 800 counts, far below the int16 limit
  // of 32767, and as rain is never negative no value can meet the fill value.
  const double scale = 1e-5, offset = 0.0;
  const short fill = -32767;
  nc_put_att_double(ncid, tpId, "scale_factor", NC_DOUBLE, 1, &scale);
  nc_put_att_double(ncid, tpId, "add_offset", NC_DOUBLE, 1, &offset);
  // netCDF wants the fill value in the variable's own type, and set before any data are written.
  nc_put_att_short(ncid, tpId, "_FillValue", NC_SHORT, 1, &fill);
  Check(nc_enddef(ncid), "enddef");
  std::vector<double> lats(static_cast<size_t>(rows)), lons(static_cast<size_t>(columns));
  // Row 0 is the northernmost latitude; the one-step file of LatLonVolume runs the other way,
  // south to north.
  for (int r = 0; r < rows; ++r) lats[static_cast<size_t>(r)] = lat0 - 0.1 * r;
  for (int c = 0; c < columns; ++c) lons[static_cast<size_t>(c)] = lon0 + 0.1 * c;
  nc_put_var_double(ncid, latId, lats.data());
  nc_put_var_double(ncid, lonId, lons.data());
  const long long start = 1609462800;  // 2021-01-01 01:00 UTC: hour 1 of the year
  std::vector<short> frame(static_cast<size_t>(rows) * columns);
  for (int t = 0; t < hours; ++t) {
    // With the default 8760 steps the last stamp is 2022-01-01 00:00 UTC.
    const long long stamp = start + 3600LL * t;
    const size_t at = static_cast<size_t>(t);
    nc_put_var1_longlong(ncid, timeId, &at, &stamp);
    for (int r = 0; r < rows; ++r) {
      for (int c = 0; c < columns; ++c) {
        const double mm = StormMillimetres(t, lons[static_cast<size_t>(c)], lats[static_cast<size_t>(r)]);
        // Millimetres to metres to counts: 8 mm is 0.008 m, or 800. Rounding rather than cutting
        // off keeps the packing error within half a count, 0.005 mm.
        frame[static_cast<size_t>(r) * columns + c] = static_cast<short>(std::lround(mm / 1000.0 / scale));
      }
    }
    // Start and extent of the block for this step alone. The one frame buffer is used again for
    // each step, so the memory needed here does not grow with the hours.
    const size_t first[3] = {at, 0, 0}, count[3] = {1, static_cast<size_t>(rows), static_cast<size_t>(columns)};
    Check(nc_put_vara_short(ncid, tpId, first, count, frame.data()), "tp");
  }
  // Closing writes out what the library still holds, so its status counts as much as that of a
  // write, and it has to come before prepare_rain opens the file.
  Check(nc_close(ncid), path.c_str());
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Area of a latitude/longitude cell on the GRS80 ellipsoid, km^2 (the equal-area
// projection's pixels are exact on it).
double EllipsoidCellArea(double west, double east, double south, double north) {
  // Semi-major axis in km, flattening, then eccentricity squared and eccentricity.
  const double a = 6378.137, f = 1 / 298.257222101, e2 = f * (2 - f), e = std::sqrt(e2);
  // Integral of the ellipsoid's area over latitude, up to a constant factor. For a very small e it
  // tends to 2 sin(phi), which gives the familiar area on a sphere.
  auto q = [&](double phi) {
    const double s = std::sin(phi * std::numbers::pi / 180);
    return s / (1 - e2 * s * s) + std::log((1 + e * s) / (1 - e * s)) / (2 * e);
  };
  // Edges are in degrees, and swapped edges give a negative area, so callers must order or clip
  // them first. A 0.1 degree cell at the equator comes to about 123 km^2.
  return a * a * (1 - e2) / 2 * (east - west) * std::numbers::pi / 180 * (q(north) - q(south));
}

// Sums rain times area over the source cells clipped to the study area, then does the same over
// the regridded points for three grid choices. The ratio of the two sums shows what the regridding
// gained or lost.
void LatLonVolume(const std::string& folder) {
  // A one-step source of 0.1 degree cells, offset against the rain grid.
  const std::string path = folder + "/field.nc";
  int ncid = -1, t = -1, la = -1, lo = -1, tv = -1, lav = -1, lov = -1, pv = -1;
  nc_create(path.c_str(), NC_CLOBBER | NC_NETCDF4, &ncid);
  nc_def_dim(ncid, "time", 1, &t);
  nc_def_dim(ncid, "lat", 180, &la);
  nc_def_dim(ncid, "lon", 180, &lo);
  nc_def_var(ncid, "time", NC_DOUBLE, 1, &t, &tv);
  nc_put_att_text(ncid, tv, "units", 25, "hours since 2021-01-01 01");
  nc_def_var(ncid, "lat", NC_DOUBLE, 1, &la, &lav);
  nc_put_att_text(ncid, lav, "units", 13, "degrees_north");
  nc_def_var(ncid, "lon", NC_DOUBLE, 1, &lo, &lov);
  nc_put_att_text(ncid, lov, "units", 12, "degrees_east");
  const int dims[3] = {t, la, lo};
  nc_def_var(ncid, "pr", NC_FLOAT, 3, dims, &pv);
  nc_put_att_text(ncid, pv, "units", 4, "mm/h");
  nc_enddef(ncid);
  std::vector<double> lat(180), lon(180);
  std::vector<float> values(180 * 180);
  for (int i = 0; i < 180; ++i) {
    // Cell edges fall at 38.18, 38.28 and so on, and 3.92, 4.02 and so on, so they do not line up
    // with a 0.05 degree grid counted from 5.0 E and 55.0 N. The cells reach beyond the study area
    // on all four sides.
    lat[static_cast<size_t>(i)] = 38.23 + 0.1 * i;
    lon[static_cast<size_t>(i)] = 3.97 + 0.1 * i;
  }
  for (int y = 0; y < 180; ++y) {
    // The small repeating term, 0 to 0.1, makes neighbouring cells differ and brings rain outside
    // the storm, so that the weights matter over the whole area and up to its edges.
    for (int x = 0; x < 180; ++x) values[static_cast<size_t>(y) * 180 + x] = static_cast<float>(
        StormMillimetres(0, lon[static_cast<size_t>(x)], lat[static_cast<size_t>(y)]) + 0.01 * ((x * 7 + y * 3) % 11));
  }
  const double zero = 0;
  nc_put_var_double(ncid, tv, &zero);
  nc_put_var_double(ncid, lav, lat.data());
  nc_put_var_double(ncid, lov, lon.data());
  nc_put_var_float(ncid, pv, values.data());
  // The file has to be closed before OpenRainSource reads it by its path.
  nc_close(ncid);
  const RainSource source = OpenRainSource(path, {});
  // West, south, east, north and cell size: 5.0 to 21.67 E and 38.33 to 55.0 N.
  const StudyAreaEdges area{5.0, 55.0 - 2000 * kCell, 5.0 + 2000 * kCell, 55.0, kCell};
  double expected = 0.0;
  for (int y = 0; y < 180; ++y) {
    for (int x = 0; x < 180; ++x) {
      // Each source cell reaches 0.05 degrees around its centre and counts only with its part
      // inside the area. The column at 4.97 E spans 4.92 to 5.02, so 0.02 degrees of it remain.
      const double w = std::max(area.west, lon[static_cast<size_t>(x)] - 0.05);
      const double e = std::min(area.east, lon[static_cast<size_t>(x)] + 0.05);
      const double s = std::max(area.south, lat[static_cast<size_t>(y)] - 0.05);
      const double n = std::min(area.north, lat[static_cast<size_t>(y)] + 0.05);
      // A cell wholly outside has its clipped edges crossed; without this test two crossed pairs
      // would multiply to a false positive area.
      if (e > w && n > s) expected += values[static_cast<size_t>(y) * 180 + x] * EllipsoidCellArea(w, e, s, n);
    }
  }
  // A grid finer than the 0.1 degree source, a coarser one, and the one taken from the study area.
  for (const RainGridChoice choice : {RainGridChoice{RainGridMode::Degrees, 0.05},
                                      RainGridChoice{RainGridMode::Degrees, 0.25},
                                      RainGridChoice{RainGridMode::Study, 0.0}}) {
    // The time covers the planning of the weights as well as the one step.
    const auto start = std::chrono::steady_clock::now();
    const RainRegrid regrid = PlanRainRegrid(source, area, choice);
    RainFileCursor cursor;
    std::vector<double> frame;
    std::int64_t missing = 0;
    RegridRainStep(cursor, source, 0, regrid, frame, missing);
    const double seconds = Seconds(start);
    const RainStack& g = regrid.grid;
    double volume = 0.0;
    for (int r = 0; r < g.rows; ++r) {
      for (int c = 0; c < g.columns; ++c) {
        const double w = g.westLongitude + c * g.cellSizeX, n = g.northLatitude - r * g.cellSizeY;
        // The last column and row can reach past the area, as 16.67 degrees is no multiple of
        // 0.25, so they are clipped just as the source cells were.
        volume += frame[static_cast<size_t>(r) * g.columns + c] *
                  EllipsoidCellArea(w, std::min(w + g.cellSizeX, area.east), std::max(n - g.cellSizeY, area.south), n);
      }
    }
    std::printf("lat/lon source 0.1 degree -> %d x %d points %.6g degrees apart: volume %+.2e relative, %.2f s\n",
                g.columns, g.rows, g.cellSizeX, volume / expected - 1.0, seconds);
  }
}

// The pixels are equal in area, so the plain sum of their values is the source volume. One step is
// regridded to three grids and summed with ellipsoid areas for comparison.
void WarpedVolume(const std::string& folder) {
  OGRSpatialReference laea;
  laea.importFromEPSG(3035);
  // EPSG:3035 officially lists northing first. This puts easting in x and northing in y, and the
  // same setting on wgs84 makes the transform return longitude in x and latitude in y.
  laea.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  // 1 km pixels over 5..13.3 E, 45..53.3 N and more; a storm blob inside the area.
  const double west = 3850000, north = 3500000;
  const int width = 800, height = 1200;
  std::vector<float> values(static_cast<size_t>(width) * height);
  double source = 0.0;
  OGRSpatialReference wgs84;
  wgs84.SetWellKnownGeogCS("WGS84");
  wgs84.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  std::unique_ptr<OGRCoordinateTransformation> toLatLon(OGRCreateCoordinateTransformation(&laea, &wgs84));
  for (int r = 0; r < height; ++r) {
    for (int c = 0; c < width; ++c) {
      // Pixel centre in metres; Transform overwrites both in place with degrees.
      double x = west + (c + 0.5) * 1000, y = north - (r + 0.5) * 1000;
      toLatLon->Transform(1, &x, &y);
      // The blob is centred at 9.2 E, 49.2 N and cut at three widths, so it covers 5.6 to 12.8 E
      // and 46.5 to 51.9 N. That lies wholly inside the study area below, so the sum over all
      // pixels is also the area's volume.
      const double dx = (x - 9.2) / 1.2, dy = (y - 49.2) / 0.9;
      const double d2 = dx * dx + dy * dy;
      const float v = d2 < 9.0 ? static_cast<float>(5.0 * std::exp(-d2 / 2)) : 0.0f;
      values[static_cast<size_t>(r) * width + c] = v;
      source += v;  // mm over 1 km^2
    }
  }
  const std::string path = folder + "/radar.tif";
  GDALDataset* dataset = GetGDALDriverManager()->GetDriverByName("GTiff")->Create(
      path.c_str(), width, height, 24, GDT_Float32, nullptr);
  // Upper left corner and pixel size in metres; the negative height makes rows run southward.
  double transform[6] = {west, 1000, 0, north, 0, -1000};
  dataset->SetGeoTransform(transform);
  dataset->SetSpatialRef(&laea);
  // GDAL counts bands from 1. Each band holds the same field, and step 0 is the one regridded
  // below.
  for (int b = 1; b <= 24; ++b) {
    dataset->GetRasterBand(b)->SetUnitType("mm");
    if (dataset->GetRasterBand(b)->RasterIO(GF_Write, 0, 0, width, height, values.data(), width, height,
                                            GDT_Float32, 0, 0) != CE_None) std::exit(1);
  }
  // Flushes the pixels to disk and frees the dataset, which must happen before the file is opened
  // as a rain source.
  GDALClose(dataset);
  RainSourceOptions options;
  const RainSource radar = OpenRainSource(path, options);
  const StudyAreaEdges area{5.0, 53.3 - 1000 * kCell, 5.0 + 1000 * kCell, 53.3, kCell};
  for (const RainGridChoice choice : {RainGridChoice{RainGridMode::Study, 0.0},
                                      RainGridChoice{RainGridMode::Degrees, 0.01},
                                      RainGridChoice{RainGridMode::Degrees, 0.05}}) {
    const auto start = std::chrono::steady_clock::now();
    const RainRegrid regrid = PlanRainRegrid(radar, area, choice);
    RainFileCursor cursor;
    std::vector<double> frame;
    std::int64_t missing = 0;
    RegridRainStep(cursor, radar, 0, regrid, frame, missing);
    const double seconds = Seconds(start);
    const RainStack& g = regrid.grid;
    double volume = 0.0;
    for (int r = 0; r < g.rows; ++r) {
      for (int c = 0; c < g.columns; ++c) {
        const double w = g.westLongitude + c * g.cellSizeX, n = g.northLatitude - r * g.cellSizeY;
        // No clipping is needed here: the blob ends well inside the area, so border points are
        // dry. If the blob or the area is moved, this must be looked at again.
        volume += frame[static_cast<size_t>(r) * g.columns + c] * EllipsoidCellArea(w, w + g.cellSizeX, n - g.cellSizeY, n);
      }
    }
    std::printf("projected 1 km source -> %d x %d points %.6g degrees apart: volume %+.2e relative, %.2f s a step\n",
                g.columns, g.rows, g.cellSizeX, volume / source - 1.0, seconds);
  }
}

}  // namespace

int BenchMain(int argc, char** argv);
int main(int argc, char** argv) {
  try {
    // A RunStop thrown anywhere in the benchmark ends here with its text on stderr and status 1;
    // wrong usage gives 2.
    return BenchMain(argc, argv);
  } catch (const RunStop& stop) {
    std::fprintf(stderr, "%s", stop.text.c_str());
    return 1;
  }
}

int BenchMain(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_rain_products FOLDER [HOURS]\n");
    return 2;
  }
  const std::string folder = argv[1];
  const int hours = argc > 2 ? std::atoi(argv[2]) : 8760;
  // Comes before WarpedVolume asks GDAL for its GeoTIFF driver.
  StartRasterLibrary();
  std::system(("mkdir -p " + folder).c_str());
  // The study area 5..21.7 E, 38.3..55 N; the file one point wider on each side.
  WriteRunFolder(folder + "/run", 5.0, 55.0, 2000, 2000);
  auto start = std::chrono::steady_clock::now();
  WriteYear(folder + "/year.nc", hours, 171, 171, 4.85, 55.15);
  std::printf("wrote %d hours of 171 x 171 points in %.1f s\n", hours, Seconds(start));

  start = std::chrono::steady_clock::now();
  const std::string program = PREPARE_RAIN_PROGRAM;
  const std::string year = folder + "/year.nc", run = folder + "/run";
  // The list must end with a null pointer, and it only points into the three strings, so they have
  // to stay alive and unchanged until the spawn.
  char* arguments[] = {const_cast<char*>(program.c_str()), const_cast<char*>(year.c_str()),
                       const_cast<char*>(run.c_str()), nullptr};
  pid_t child = 0;
  if (posix_spawn(&child, program.c_str(), nullptr, nullptr, arguments, environ) != 0) return 1;
  int status = 0;
  rusage usage{};
  // Unlike waitpid this also gives the resource use of that one child, so the peak is that of
  // prepare_rain and not of this process. Linux counts ru_maxrss in kilobytes.
  wait4(child, &status, 0, &usage);
  std::printf("prepare_rain: status %d, %.1f s, peak memory %.1f MB\n", WEXITSTATUS(status), Seconds(start),
              usage.ru_maxrss / 1024.0);
  LatLonVolume(folder);
  WarpedVolume(folder);
  return 0;
}
