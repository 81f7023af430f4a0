// One rain file, opened as the agencies ship it: CF-NetCDF 3 and 4 and HDF5 through
// the netCDF C library (ERA5 and ERA5-Land in their older packed int16 form and their
// newer form on a valid_time axis, IMERG, CHIRPS, projected radar composites, ODIM_H5),
// and GRIB and GeoTIFF stacks through GDAL. Opening reads the description only (variable, units,
// grid, time steps); values are read one time step and one window at a time, so
// memory does not grow with the number of steps.
//
// Facts a reader must not miss:
// - The variable: RainSourceOptions::variable, else the one variable whose
//   standard_name is a precipitation name, else the only variable with a time and two
//   horizontal dimensions; several candidates stop with their names.
// - Latitude/longitude coordinates are kept in file index order, in any dimension
//   order ((time, lat, lon) as ERA5, (time, lon, lat) as IMERG) and either direction;
//   windows are given in file indices. Latitude/longitude without a grid_mapping are
//   WGS 84, as CF implies. A projected grid is read as GDAL presents it (rows from
//   the north) and described by its geotransform and coordinate system.
// - Values come back in the file's units, unpacked (scale_factor, add_offset);
//   _FillValue, missing_value, a GDAL no-data value and NaN all come back as NaN.
// - Ensemble files (a member dimension "number", "realization", "member" or
//   "ensemble"): RainSourceOptions::member selects one member by its index along that
//   dimension (0 is the first); with member -1 a file of more than one member is
//   refused. The selected member is read like a file without members.
// - GRIB: the product definition decides, not the parameter's name alone. A
//   parameter whose units are a rate (0-1-52, total precipitation rate, in
//   kg m-2 s-1) under a template of statistics over an interval (4.8, 4.11, 4.12)
//   with accumulation is the amount of that interval (as ECMWF and DWD encode total
//   precipitation); with an average it is the mean rate over the interval. The
//   interval itself comes from the template, ending at the valid time; GRIB1's from
//   its time range indicator (grib_statistics.h). Accumulations whose intervals
//   share their start are running totals (encodedAccumulation).
// - Stamps without bounds: the end of their interval, ERA5's tp the hour that ends
//   there whatever the stamps' distance (conventionLength), IMERG's the start, or
//   as RainSourceOptions::stamp says.
// - A daily GeoTIFF of one band (CHIRPS's chirps-v2.0.YYYY.MM.DD.tif) is the day of
//   its name, mm/day unless it names its units.
// - GeoTIFF stacks: bands that carry their valid times (NETCDF_DIM_<time> with the
//   axis's units and calendar, as gdal_translate leaves them from NetCDF, or
//   GRIB_VALID_TIME from GRIB) are read at those times like a file with a time axis;
//   a stack without times is one band per hour from stackStart. A stack whose times
//   disagree with a stackStart that was asked for is refused, naming both.
// - IMERG (a file whose global attributes or name say IMERG): its time axis is
//   read as seconds since 1970-01-01 UTC, as IMERG's documentation defines it,
//   whatever its calendar attribute says ("julian"), with a note; without
//   time_bnds its stamps mark the start of their half hours. HDF5 files keep their
//   variables in the group Grid, which is searched for a named variable too; among
//   several candidates the one named precipitation (precipitationCal in older
//   versions) is IMERG's merged estimate.
// - ODIM_H5 radar composites (HDF5, Conventions "ODIM_H5/V2_x"): the projection
//   from /where projdef and the image's corner, each dataset one step, ACRR (mm over
//   the dataset's interval) or RATE (mm/h) by --variable or in that order; gain and
//   offset unpack the values, nodata is missing, undetect no rain (odim_source.cpp).
// - Forecasts: a time axis of steps after a reference time (a "step" or
//   forecast_period axis in hours or seconds, with a variable of one value of
//   standard_name forecast_reference_time, or named time) gives each step's valid
//   time, the reference time plus the step. A time axis of reference times and a
//   step axis together (time, step, ...), as xarray writes the GRIB fields of
//   several forecasts (ERA5's at 06 and 18 UTC), are read field by field at their
//   valid times, the fields that are wholly missing (outside the request) left out.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "civil_date.h"
#include "rain_step_options.h"
#include "rain_time.h"
#include "rain_units.h"

namespace runoff {

struct RainSourceOptions {
  std::string variable;      // empty: chosen as above
  StampChoice stamp = StampChoice::File;  // what stamps without bounds mark
  std::string units;         // empty: the file's own units
  int member = -1;           // index along the member dimension, -1: no member chosen
  CivilDate stackStart;      // the first day of a stack without a time axis (GeoTIFF)
};

enum class RainGeometry { LatLon, Projected };
enum class RainReader { NetCdf, Gdal };

struct RainSource {
  std::string path;
  std::string variable;           // the variable (NetCDF) or GRIB element read
  std::string unitsText;          // as found, or as --units gave them
  bool unitsAssumed = false;      // a stack without units, taken as mm/h
  std::vector<std::string> notes; // how the file was read where it is not plain, for the console
  RainUnits units;
  double packingStep = 0.0;       // |scale_factor| of packed values, file units; 0: not packed

  RainGeometry geometry = RainGeometry::LatLon;
  std::vector<double> longitudes;  // LatLon: cell centres in file index order, degrees
  std::vector<double> latitudes;
  int width = 0;                   // columns and rows in file indices
  int height = 0;
  double transform[6] = {0, 1, 0, 0, 0, -1};  // GDAL geotransform (Projected, and GDAL LatLon)
  std::string projection;          // Projected: the coordinate system as WKT
  std::string projectionName;      // Projected: its name, for messages

  // Time: one stamp per step in file order. Files whose axis has bounds (or a stack
  // of hourly bands) know their intervals at once; the others get them from every
  // file's stamps together (ResolveRainIntervals).
  std::vector<UtcSeconds> stamps;
  std::vector<TimeInterval> intervals;
  // What gives the intervals their length, for messages: "its time bounds", "its
  // product definition", a product's convention, or empty (the stamps' distance).
  std::string intervalsFrom;
  // A product's convention for stamps without bounds: each value is the amount of
  // this long that ends at the stamp (ERA5's tp: an hour), whatever the stamps'
  // distance; 0: none known. Read so when nothing is de-accumulated (hourly_rain.h).
  UtcSeconds conventionLength = 0;
  // What a sub-daily stamp without bounds marks: the end, unless the product's
  // convention (IMERG: the start of the half hour) or StampChoice says otherwise.
  StampMark stampMark = StampMark::End;
  bool hasTimeAxis = true;         // false: a GeoTIFF stack without band times, hourly
                                   // bands from stackStart
  bool bandTimes = false;          // a stack whose bands carry their valid times
  // A forecast's steps (a forecast_period axis, such as "step" in hours) are read as
  // their valid times, the reference time plus each step.
  bool hasReferenceTime = false;
  UtcSeconds referenceTime = 0;
  // GRIB fields whose product definition says they are accumulated over growing
  // intervals: from 00 UTC of each day (Daily) or from the forecast's start
  // (Forecast); their intervals are then left to the stamps and the de-accumulation.
  RainAccumulation encodedAccumulation = RainAccumulation::None;

  // How the values are read.
  RainReader reader = RainReader::NetCdf;
  std::string gdalName;            // the name GDAL opens
  std::vector<int> bands;          // Gdal: the band of each step
  std::vector<std::size_t> dimensionLengths;  // NetCdf: of the variable's dimensions
  std::vector<std::size_t> fixedIndex;        // NetCdf: index along each dimension that is
                                              // not time or horizontal (members), else 0
  int timeDimension = -1, yDimension = -1, xDimension = -1;  // NetCdf: positions
  int stepDimension = -1;          // NetCdf: a forecast_period beside the time axis
  std::vector<std::array<std::size_t, 2>> fields;  // then each step's (time, step) index
  std::string group;               // NetCdf: the group that holds the variable ("" = root)
  std::vector<std::string> stepGroups;  // ODIM_H5: the group of each step's image "data"
  std::vector<double> zeroRaw;     // raw values that mean "no rain" (ODIM_H5's undetect)
  double scale = 1.0, offset = 0.0;
  std::vector<double> missingRaw;  // raw values that mean "missing"
};

RainSource OpenRainSource(const std::string& path, const RainSourceOptions& options);

// Gives the sources without bounds their intervals from all their stamps together.
void ResolveRainIntervals(std::vector<RainSource>& sources);

// Stops when the earliest band of the stacks that carry band times does not begin at
// start (00 UTC), where --start would have put it, naming both.
void CheckBandTimesAgainstStart(const std::vector<RainSource>& sources, const CivilDate& start);

// A rectangle in file indices: x along longitude (or the projected columns), y along
// latitude (or the rows from the north).
struct RainWindow {
  int xFirst = 0, xCount = 0;
  int yFirst = 0, yCount = 0;
};

// The file that was read last stays open, so that reading steps in time order opens
// each file once.
struct RainFileHandle;
struct RainFileCursor {
  std::shared_ptr<RainFileHandle> file;
};

// values[y - yFirst][x - xFirst] of step `step`, in the file's units, missing as NaN.
void ReadRainWindow(RainFileCursor& cursor, const RainSource& source, int step,
                    const RainWindow& window, std::vector<double>& values);

}  // namespace runoff
