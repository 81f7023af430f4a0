// Rain files through GDAL: GeoTIFF stacks (one band per hour), GRIB (times from the
// GRIB driver's metadata) and the geometry of projected NetCDF grids.
#include <algorithm>
#include <cmath>
#include <cpl_conv.h>
#include <cpl_error.h>
#include <cstdlib>
#include <gdal_priv.h>
#include <filesystem>
#include <map>
#include <regex>
#include <ogr_spatialref.h>

#include "rain_source_readers.h"
#include "gdal_errors.h"
#include "grib_statistics.h"
#include "stop.h"

namespace runoff {

namespace {

// Opens a dataset by its GDAL name, which for a NetCDF variable is more than a file path; path
// serves the messages. The caller owns the returned pointer and has to close it, through Dataset
// or CloseGdalFile.
GDALDataset* OpenDataset(const std::string& name, const std::string& path) {
  // Clears older errors so that the reason given below belongs to this attempt.
  CPLErrorReset();
  GDALDataset* dataset =
      GDALDataset::Open(name.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY | GDAL_OF_VERBOSE_ERROR);
  if (dataset == nullptr) Stop("Cannot open the rain stack " + path + ": " + LastGdalMessage(kNotAGdalRaster));
  if (dataset->GetRasterCount() < 1) {
    GDALClose(dataset);
    Stop(path + " has no raster band");
  }
  return dataset;
}

// Closes a dataset that is needed only while a source is being described.
struct DatasetCloser {
  void operator()(GDALDataset* dataset) const { GDALClose(dataset); }
};
using Dataset = std::unique_ptr<GDALDataset, DatasetCloser>;

std::string Number(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.10g", value);
  return text;
}

// Dataset metadata as gdal_translate copies it from NetCDF: "latitude#units" of
// degrees_north and "longitude#units" of degrees_east.
bool CopiedLatLonAxes(GDALDataset& dataset) {
  bool north = false, east = false;
  for (char** item = dataset.GetMetadata(); item != nullptr && *item != nullptr; ++item) {
    const std::string text = *item;
    const std::size_t hash = text.find("#units=");
    if (hash == std::string::npos) continue;
    const std::string units = text.substr(hash + 7);
    north = north || units == "degrees_north" || units == "degree_north";
    east = east || units == "degrees_east" || units == "degree_east";
  }
  return north && east;
}

// The grid of the dataset: cell centres for latitude/longitude, else the projected
// geotransform and coordinate system.
void DescribeGrid(RainSource& source, GDALDataset& dataset) {
  const std::string& path = source.path;
  double* t = source.transform;
  if (dataset.GetGeoTransform(t) != CE_None) {
    Stop(path + " has no georeferencing (no position and cell size); a grid in geographic "
                "or projected coordinates is needed");
  }
  const OGRSpatialReference* srs = dataset.GetSpatialRef();
  OGRSpatialReference wgs84;
  if ((srs == nullptr || srs->IsEmpty()) && CopiedLatLonAxes(dataset)) {
    // A copy of a CF file on latitude/longitude without a grid_mapping: WGS 84, as CF
    // implies for the file it was copied from.
    wgs84.SetWellKnownGeogCS("WGS84");
    srs = &wgs84;
    source.notes.push_back("Note: " + path + " names no coordinate system; its latitude and longitude, "
                           "copied from NetCDF, are taken as WGS 84");
  }
  if (srs == nullptr || srs->IsEmpty()) {
    Stop(path + " has no coordinate system; geographic WGS 84 coordinates (EPSG:4326) or a "
                "projected coordinate system are needed");
  }
  if (t[2] != 0.0 || t[4] != 0.0) {
    Stop(path + " is a rotated grid (geotransform terms " + Number(t[2]) + ", " + Number(t[4]) +
         "); a north-up grid is needed");
  }
  source.width = dataset.GetRasterXSize();
  source.height = dataset.GetRasterYSize();
  if (!srs->IsGeographic()) {
    source.geometry = RainGeometry::Projected;
    char* wkt = nullptr;
    srs->exportToWkt(&wkt);
    source.projection = wkt != nullptr ? wkt : "";
    CPLFree(wkt);
    const char* name = srs->GetName();
    source.projectionName = name != nullptr ? name : "unnamed";
    return;
  }
  if (!(t[1] > 0.0)) {
    Stop(path + " has columns from east to west (cell width " + Number(t[1]) +
         " degrees); a north-up grid with columns from west to east is needed");
  }
  source.geometry = RainGeometry::LatLon;
  for (int x = 0; x < source.width; ++x) source.longitudes.push_back(t[0] + (x + 0.5) * t[1]);
  for (int y = 0; y < source.height; ++y) source.latitudes.push_back(t[3] + (y + 0.5) * t[5]);
}

// Takes the missing value, scale and offset from one band, and the callers pass the first band for
// the whole source. What the band does not state keeps the source's present value.
void BandValues(RainSource& source, GDALRasterBand& band) {
  int hasNoData = 0;
  const double noData = band.GetNoDataValue(&hasNoData);
  if (hasNoData != 0) source.missingRaw.push_back(noData);
  int hasScale = 0, hasOffset = 0;
  const double scale = band.GetScale(&hasScale);
  const double offset = band.GetOffset(&hasOffset);
  if (hasScale != 0) source.scale = scale;
  if (hasOffset != 0) source.offset = offset;
  const GDALDataType type = band.GetRasterDataType();
  // Integer values can differ by no less than one count, which is |scale| after scaling. LoadStep
  // in hourly_rain.cpp derives its tolerance for negative differences from this step.
  if (GDALDataTypeIsInteger(type) && hasScale != 0) source.packingStep = std::abs(scale);
}

// "[kg/(m^2)]" as GDAL's GRIB driver writes units.
std::string GribUnits(const char* text) {
  // Strips one outer pair of brackets, so "[kg/(m^2)]" becomes "kg/(m^2)"; a missing text becomes
  // an empty one, which DescribeGrib refuses.
  std::string units = text != nullptr ? text : "";
  if (units.size() >= 2 && units.front() == '[' && units.back() == ']') {
    units = units.substr(1, units.size() - 2);
  }
  return units;
}

// The statistics over an interval that a GRIB2 product definition template gives:
// templates 4.8 (a forecast), 4.11 (an ensemble member) and 4.12 (a derived
// ensemble forecast) hold, after their own fields, the end of the overall interval
// (year to second), the number of time ranges, the missing count, and for each range
// the statistical process, the type of increment, the unit of the range and its
// length. Instantaneous templates give none.
GribStatistics StatisticsOf(GDALRasterBand& band) {
  GribStatistics statistics;
  const char* template_ = band.GetMetadataItem("GRIB_PDS_PDTN");
  const char* values = band.GetMetadataItem("GRIB_PDS_TEMPLATE_ASSEMBLED_VALUES");
  if (template_ == nullptr || values == nullptr) return statistics;
  std::size_t yearField = 0;  // from 0
  switch (std::atoi(template_)) {
    case 8: yearField = 15; break;
    case 11: yearField = 18; break;
    case 12: yearField = 17; break;
    default: return statistics;
  }
  std::vector<long> fields;
  for (const char* at = values; *at != '\0';) {
    char* end = nullptr;
    const long value = std::strtol(at, &end, 10);
    if (end == at) break;
    fields.push_back(value);
    at = end;
  }
  if (fields.size() < yearField + 12) return statistics;
  const UtcSeconds unit = GribUnitSeconds(fields[yearField + 10], 2);
  if (unit == 0 || fields[yearField + 11] <= 0) return statistics;
  statistics.known = true;
  statistics.process = static_cast<int>(fields[yearField + 8]);
  statistics.length = unit * fields[yearField + 11];
  return statistics;
}

void DescribeGrib(RainSource& source, GDALDataset& dataset, const RainSourceOptions& options) {
  std::map<std::string, std::vector<int>> elements;
  for (int b = 1; b <= dataset.GetRasterCount(); ++b) {
    const char* element = dataset.GetRasterBand(b)->GetMetadataItem("GRIB_ELEMENT");
    elements[element != nullptr ? element : ""].push_back(b);
  }
  std::string names;
  for (const auto& [name, bands] : elements) names += (names.empty() ? "" : ", ") + name;
  if (!options.variable.empty()) {
    if (elements.count(options.variable) == 0) {
      Stop(source.path + ": no GRIB element " + options.variable + " (the file has " + names + ")");
    }
    source.variable = options.variable;
  } else if (elements.size() == 1) {
    source.variable = elements.begin()->first;
  } else {
    Stop(source.path + ": several GRIB elements could be the rain (" + names +
         "); choose one with --variable");
  }
  source.bands = elements[source.variable];
  // GRIB1 fields (one band per message): their time range from ecCodes.
  const std::vector<GribStatistics> gribOne = GribOneStatistics(source.path);
  const bool byMessage = !gribOne.empty() && static_cast<int>(gribOne.size()) == dataset.GetRasterCount();
  // Every band's interval when its template gives one, else none: the stamps decide.
  bool intervals = true;
  int process = -1;
  for (int b : source.bands) {
    GDALRasterBand& band = *dataset.GetRasterBand(b);
    const char* valid = band.GetMetadataItem("GRIB_VALID_TIME");
    char* end = nullptr;
    const long long seconds = valid != nullptr ? std::strtoll(valid, &end, 10) : 0;
    if (valid == nullptr || end == valid) {
      Stop(source.path + ": band " + std::to_string(b) + " has no valid time (GRIB_VALID_TIME)");
    }
    source.stamps.push_back(seconds);
    const GribStatistics statistics = byMessage ? gribOne[static_cast<std::size_t>(b - 1)] : StatisticsOf(band);
    if (!statistics.known || (process >= 0 && statistics.process != process)) intervals = false;
    process = statistics.process;
    source.intervals.push_back({seconds - statistics.length, seconds});
    // One reference time for all bands makes the file one forecast.
    const char* reference = band.GetMetadataItem("GRIB_REF_TIME");
    const UtcSeconds referenceTime = reference != nullptr ? std::strtoll(reference, nullptr, 10) : 0;
    if (b == source.bands.front()) {
      source.hasReferenceTime = reference != nullptr;
      source.referenceTime = referenceTime;
    } else if (reference == nullptr || referenceTime != source.referenceTime) {
      source.hasReferenceTime = false;
    }
  }
  // Accumulations or averages alone; other statistics (maxima, ...) are no rain
  // amount and keep the reading by the units.
  if (!intervals || (process != 0 && process != 1)) {
    source.intervals.clear();
    process = -1;
  } else {
    source.intervalsFrom = "its product definition";
  }
  // Accumulations over intervals that share their start and grow are running totals
  // (ERA5-Land's from 00 UTC, a forecast's from its base time), not amounts per step.
  if (process == 1 && !source.intervals.empty()) {
    bool daily = true, forecast = source.hasReferenceTime, overlap = false;
    for (std::size_t i = 0; i < source.intervals.size(); ++i) {
      const TimeInterval interval = source.intervals[i];
      daily = daily && interval.start == DayStart(interval.end - 1);
      forecast = forecast && interval.start == source.referenceTime;
      for (std::size_t j = 0; j < i; ++j) {
        overlap = overlap || (source.intervals[j].start < interval.end && interval.start < source.intervals[j].end);
      }
    }
    if (overlap && (daily || forecast)) {
      source.encodedAccumulation = forecast ? RainAccumulation::Forecast : RainAccumulation::Daily;
      source.intervals.clear();
    }
  }
  GDALRasterBand& first = *dataset.GetRasterBand(source.bands.front());
  const std::string fileUnits = GribUnits(first.GetMetadataItem("GRIB_UNIT"));
  source.unitsText = options.units.empty() ? fileUnits : options.units;
  if (source.unitsText.empty()) {
    Stop(source.path + ": the GRIB element " + source.variable + " has no units; give them with --units");
  }
  const std::string context = source.path + ": GRIB element " + source.variable;
  source.units = RainUnitsOf(source.unitsText, context);
  BandValues(source, first);
  if (process == 1 && options.units.empty() && source.units.quantity == RainQuantity::Rate) {
    // A rate accumulated over the interval is the interval's amount: the rate's units
    // times a second (kg m-2 s-1 accumulated is kg m-2).
    source.units = RainUnitsOf("(" + source.unitsText + ") s", context);
    const char* pdtn = first.GetMetadataItem("GRIB_PDS_PDTN");
    source.notes.push_back("Note: " + source.path + ": " + source.variable + " is encoded in " +
                           source.unitsText + " accumulated over each step (" +
                           (pdtn != nullptr ? "product definition template 4." + std::string(pdtn)
                                            : std::string("time range indicator 4")) +
                           "): read as the amount of the step");
    source.unitsText += " accumulated";
  }
}

void DescribeStackUnits(RainSource& source, GDALDataset& dataset, const RainSourceOptions& options);

std::string MetadataText(GDALMajorObject& object, const std::string& name) {
  const char* value = object.GetMetadataItem(name.c_str());
  return value != nullptr ? value : "";
}

// The valid times of a stack's bands as gdal_translate leaves them: from NetCDF, the
// extra dimension's value in each band (NETCDF_DIM_time) and the axis's units and
// calendar in the dataset (time#units); from GRIB, GRIB_VALID_TIME. False when the
// bands carry no times.
bool BandTimes(RainSource& source, GDALDataset& dataset) {
  const int bands = dataset.GetRasterCount();
  std::string extra = MetadataText(dataset, "NETCDF_DIM_EXTRA");
  if (extra.size() >= 2 && extra.front() == '{' && extra.back() == '}') extra = extra.substr(1, extra.size() - 2);
  std::vector<double> values;
  std::string axis;
  // One extra dimension with units of a time since a date is the time axis.
  for (std::size_t at = 0; at <= extra.size() && !extra.empty();) {
    const std::size_t comma = std::min(extra.find(',', at), extra.size());
    const std::string name = extra.substr(at, comma - at);
    if (MetadataText(dataset, name + "#units").find(" since ") != std::string::npos) axis = name;
    at = comma + 1;
  }
  for (int b = 1; b <= bands; ++b) {
    GDALRasterBand& band = *dataset.GetRasterBand(b);
    const std::string text = axis.empty() ? MetadataText(band, "GRIB_VALID_TIME")
                                          : MetadataText(band, "NETCDF_DIM_" + axis);
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (text.empty() || end == text.c_str()) {
      if (b > 1) Stop(source.path + ": band " + std::to_string(b) + " carries no valid time, band 1 does");
      return false;
    }
    values.push_back(value);
  }
  if (axis.empty()) {
    for (double value : values) source.stamps.push_back(static_cast<UtcSeconds>(value));
  } else {
    source.stamps = CfTimeStamps(values, MetadataText(dataset, axis + "#units"),
                                 MetadataText(dataset, axis + "#calendar"), source.path);
  }
  for (int b = 1; b <= bands; ++b) source.bands.push_back(b);
  source.bandTimes = true;
  return true;
}

void ApplyStampChoice(RainSource& source, const RainSourceOptions& options) {
  if (options.stamp != StampChoice::File) {
    source.stampMark = options.stamp == StampChoice::Start ? StampMark::Start : StampMark::End;
  }
}

// The day of a daily file of one band: CHIRPS's file name chirps-v2.0.YYYY.MM.DD.tif,
// else a metadata item "date" (YYYY-MM-DD or YYYY.MM.DD).
bool DailyFileDate(const std::string& path, GDALDataset& dataset, CivilDate& date) {
  static const std::regex chirps(R"(chirps-v2\.0\.(\d{4})\.(\d{2})\.(\d{2})\.tiff?)", std::regex::icase);
  const std::string name = std::filesystem::path(path).filename().string();
  std::smatch match;
  std::string text;
  if (std::regex_match(name, match, chirps)) {
    text = match[1].str() + "-" + match[2].str() + "-" + match[3].str();
  } else {
    for (const char* key : {"date", "DATE", "Date"}) {
      const std::string value = MetadataText(dataset, key);
      if (value.size() == 10 && (value[4] == '.' || value[4] == '-') && value[7] == value[4]) {
        text = value.substr(0, 4) + "-" + value.substr(5, 2) + "-" + value.substr(8, 2);
        break;
      }
    }
  }
  return !text.empty() && ParseDate(text, date);
}

// A stack: bands at their valid times, a daily file of one band, or one band per
// hour of whole days from stackStart.
void DescribeStack(RainSource& source, GDALDataset& dataset, const RainSourceOptions& options) {
  const int bands = dataset.GetRasterCount();
  if (!options.variable.empty()) {
    Stop(source.path + " is a stack of hourly bands; --variable names a NetCDF variable or a GRIB "
                       "element");
  }
  if (BandTimes(source, dataset)) {
    ApplyStampChoice(source, options);
    DescribeStackUnits(source, dataset, options);
    return;
  }
  CivilDate day;
  if (bands == 1 && DailyFileDate(source.path, dataset, day)) {
    // One day's amount (CHIRPS: mm over the day, no units in the file).
    const UtcSeconds start = DayStartOf(day);
    source.bands = {1};
    source.stamps = {start};
    source.intervals = {{start, start + kSecondsPerDay}};
    source.intervalsFrom = "the day of its name";
    GDALRasterBand& band = *dataset.GetRasterBand(1);
    source.unitsText = !options.units.empty() ? options.units : band.GetUnitType();
    if (source.unitsText.empty()) {
      source.unitsText = "mm/day";
      source.notes.push_back("Note: " + source.path + " names no units; its values are taken as mm/day, the "
                             "day's amount, as CHIRPS's");
    }
    source.units = RainUnitsOf(source.unitsText, source.path);
    BandValues(source, band);
    return;
  }
  if (bands % 24 != 0) {
    Stop(source.path + " has " + std::to_string(bands) +
         " bands; one band per hour of whole days (a multiple of 24) is needed");
  }
  source.hasTimeAxis = false;
  const UtcSeconds start = DayStartOf(options.stackStart);
  for (int b = 1; b <= bands; ++b) {
    source.bands.push_back(b);
    const UtcSeconds end = start + b * kSecondsPerHour;
    source.stamps.push_back(end);
    source.intervals.push_back({end - kSecondsPerHour, end});
  }
  DescribeStackUnits(source, dataset, options);
}

void DescribeStackUnits(RainSource& source, GDALDataset& dataset, const RainSourceOptions& options) {
  GDALRasterBand& first = *dataset.GetRasterBand(1);
  source.unitsText = options.units.empty() ? first.GetUnitType() : options.units;
  if (source.unitsText.empty()) {
    source.unitsText = "mm/h";
    source.unitsAssumed = true;
  }
  source.units = RainUnitsOf(source.unitsText, source.path);
  BandValues(source, first);
}

}  // namespace

// Counterpart of OpenGdalFile, which hands out a raw pointer that nothing else here closes.
void CloseGdalFile(GDALDataset* dataset) { GDALClose(dataset); }

// Describes a file without reading its rain values. The dataset is closed on return; gdalName
// keeps the name to open it by again.
RainSource OpenGdalRainSource(const std::string& path, const RainSourceOptions& options) {
  RainSource source;
  source.path = path;
  source.reader = RainReader::Gdal;
  source.gdalName = path;
  Dataset dataset(OpenDataset(path, path));
  DescribeGrid(source, *dataset);
  const std::string driver = dataset->GetDriver() != nullptr ? dataset->GetDriverName() : "";
  if (driver == "GRIB") {
    DescribeGrib(source, *dataset, options);
  } else {
    source.variable = "band";
    DescribeStack(source, *dataset, options);
  }
  return source;
}

// Completes a NetCDF source whose path, variable and stamps are already set, and switches its
// reader to GDAL. The stamps stay as they are; GDAL supplies the grid and the bands.
void DescribeProjectedNetCdf(RainSource& source) {
  source.reader = RainReader::Gdal;
  source.gdalName = "NETCDF:\"" + source.path + "\":" + source.variable;
  Dataset dataset(OpenDataset(source.gdalName, source.path));
  DescribeGrid(source, *dataset);
  if (source.geometry != RainGeometry::Projected) {
    Stop(source.path + ": the variable " + source.variable + " has projected dimensions but GDAL "
                       "reads no projected coordinate system for it (grid_mapping)");
  }
  // Bands are matched to time steps by position alone, band b to stamp b - 1, so the counts have
  // to agree.
  const std::size_t steps = source.stamps.size();
  if (static_cast<std::size_t>(dataset->GetRasterCount()) != steps) {
    Stop(source.path + ": GDAL reads " + std::to_string(dataset->GetRasterCount()) +
         " bands of " + source.variable + " for " + std::to_string(steps) + " time steps");
  }
  for (std::size_t b = 1; b <= steps; ++b) source.bands.push_back(static_cast<int>(b));
}

void OpenGdalFile(RainFileHandle& file, const std::string& name, const std::string& path) {
  file.dataset = OpenDataset(name, path);
  // Keeps the name the dataset was opened by, not the plain path.
  file.path = name;
}

// Reads one step's window into raw, row by row, as the stored numbers converted to double;
// RasterIO applies neither scale nor offset.
void ReadGdalWindow(const RainFileHandle& file, const RainSource& source, int step,
                    const RainWindow& window, std::vector<double>& raw) {
  raw.resize(static_cast<std::size_t>(window.xCount) * window.yCount);
  if (raw.empty()) return;
  // step is an index from 0 into the source's bands, not a band number: in a GRIB file the rain
  // bands may lie among others.
  const int b = source.bands[static_cast<std::size_t>(step)];
  GDALRasterBand* band = file.dataset->GetRasterBand(b);
  CPLErrorReset();
  // The buffer has the window's own size, so GDAL copies cell for cell without resampling.
  if (band->RasterIO(GF_Read, window.xFirst, window.yFirst, window.xCount, window.yCount,
                     raw.data(), window.xCount, window.yCount, GDT_Float64, 0, 0) != CE_None) {
    Stop("Cannot read band " + std::to_string(b) + " of " + source.path + ": " + LastGdalMessage(kNotAGdalRaster));
  }
}

}  // namespace runoff
