// Radar composites in ODIM_H5, the European radar layout (OPERA, national
// services), read through the netCDF C library, which opens plain HDF5: the root's
// Conventions "ODIM_H5/V2_x"; /where the projection (projdef, a PROJ string), the
// image's size and pixel size in metres (xsize, ysize, xscale, yscale) and its
// corners (UL_lon, UL_lat: the upper-left corner of the upper-left pixel; LL_lon,
// LL_lat the lower-left); each /datasetK one time, its /datasetK/dataJ/data an image
// of ysize rows from the north, with what attributes (quantity, gain, offset,
// nodata, undetect, startdate, starttime, enddate, endtime) that a group below
// gives first and /datasetK/what and /what otherwise (ODIM's inheritance).
// Quantities: ACRR, the rain accumulated over the dataset's interval in mm, and
// RATE, the rain rate in mm/h. nodata (not scanned) is missing; undetect (scanned,
// no echo) is no rain.
#include <cctype>
#include <cmath>
#include <cpl_conv.h>
#include <memory>
#include <netcdf.h>
#include <ogr_spatialref.h>

#include "netcdf_attributes.h"
#include "rain_source_readers.h"
#include "stop.h"

namespace runoff {

namespace {

[[noreturn]] void StopAbout(const std::string& path, const std::string& problem) {
  Stop(path + ": ODIM_H5 " + problem);
}

int Child(int group, const std::string& name) {
  int child = -1;
  return nc_inq_grp_ncid(group, name.c_str(), &child) == NC_NOERR ? child : -1;
}

// The what groups that hold a data group's attributes, nearest first.
std::vector<int> WhatGroups(int root, int dataset, int data) {
  std::vector<int> groups;
  for (int group : {data, dataset, root}) {
    const int what = group >= 0 ? Child(group, "what") : -1;
    if (what >= 0) groups.push_back(what);
  }
  return groups;
}

std::string InheritedText(const std::vector<int>& whats, const char* name) {
  for (int what : whats) {
    const std::string text = TextAttribute(what, NC_GLOBAL, name);
    if (!text.empty()) return text;
  }
  return {};
}

bool InheritedNumber(const std::vector<int>& whats, const char* name, double& value) {
  for (int what : whats) {
    const std::vector<double> values = NumberAttribute(what, NC_GLOBAL, name);
    if (!values.empty()) {
      value = values.front();
      return true;
    }
  }
  return false;
}

double WhereNumber(const std::string& path, int where, const char* name) {
  const std::vector<double> values = NumberAttribute(where, NC_GLOBAL, name);
  if (values.empty()) StopAbout(path, std::string("/where has no ") + name);
  return values.front();
}

// "YYYYMMDD" and "HHMMSS" as UTC seconds; false when they are no such texts.
bool OdimTime(const std::string& date, const std::string& time, UtcSeconds& seconds) {
  if (date.size() != 8 || time.size() != 6) return false;
  for (char c : date + time) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  }
  CivilDate day;
  if (!ParseDate(date.substr(0, 4) + "-" + date.substr(4, 2) + "-" + date.substr(6, 2), day)) return false;
  const int hours = std::stoi(time.substr(0, 2)), minutes = std::stoi(time.substr(2, 2)),
            secs = std::stoi(time.substr(4, 2));
  if (hours > 23 || minutes > 59 || secs > 59) return false;
  seconds = DayStartOf(day) + hours * kSecondsPerHour + minutes * 60 + secs;
  return true;
}

std::string GroupName(const std::string& prefix, int index) { return prefix + std::to_string(index); }

struct OdimData {
  std::string path;  // "/dataset1/data1"
  std::vector<int> whats;
  int group = -1;
};

// The data group of a dataset that holds the quantity asked for (or ACRR, else RATE).
bool ChooseData(int root, int dataset, const std::string& datasetPath, const std::string& wanted,
                OdimData& chosen, std::string& found) {
  for (const char* quantity : {"ACRR", "RATE"}) {
    for (int j = 1;; ++j) {
      const int data = Child(dataset, GroupName("data", j));
      if (data < 0) break;
      const std::vector<int> whats = WhatGroups(root, dataset, data);
      const std::string has = InheritedText(whats, "quantity");
      if (found.find(has) == std::string::npos) found += (found.empty() ? "" : ", ") + has;
      if (wanted.empty() ? has == quantity : has == wanted) {
        chosen = {datasetPath + "/" + GroupName("data", j), whats, data};
        return true;
      }
    }
    if (!wanted.empty()) break;
  }
  return false;
}

void DescribeOdimGrid(RainSource& source, int root) {
  const std::string& path = source.path;
  const int where = Child(root, "where");
  if (where < 0) StopAbout(path, "has no /where group (the projection and the image's corners)");
  const std::string projdef = TextAttribute(where, NC_GLOBAL, "projdef");
  if (projdef.empty()) StopAbout(path, "/where has no projdef (the projection)");
  OGRSpatialReference projected;
  if (projected.importFromProj4(projdef.c_str()) != OGRERR_NONE) {
    StopAbout(path, "/where projdef \"" + projdef + "\" is no projection that GDAL reads");
  }
  projected.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  OGRSpatialReference wgs84;
  wgs84.SetWellKnownGeogCS("WGS84");
  wgs84.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  source.width = static_cast<int>(WhereNumber(path, where, "xsize"));
  source.height = static_cast<int>(WhereNumber(path, where, "ysize"));
  const double xscale = WhereNumber(path, where, "xscale"), yscale = WhereNumber(path, where, "yscale");
  if (source.width < 1 || source.height < 1 || !(xscale > 0.0) || !(yscale > 0.0)) {
    StopAbout(path, "/where gives no image (xsize, ysize, xscale, yscale)");
  }
  // The upper-left corner of the image, projected; else the lower-left one.
  const bool upper = !NumberAttribute(where, NC_GLOBAL, "UL_lon").empty();
  double x = WhereNumber(path, where, upper ? "UL_lon" : "LL_lon");
  double y = WhereNumber(path, where, upper ? "UL_lat" : "LL_lat");
  std::unique_ptr<OGRCoordinateTransformation> toGrid(OGRCreateCoordinateTransformation(&wgs84, &projected));
  if (!toGrid || !toGrid->Transform(1, &x, &y)) {
    StopAbout(path, "/where: the image's corner does not project with \"" + projdef + "\"");
  }
  if (!upper) y += source.height * yscale;
  source.geometry = RainGeometry::Projected;
  const double transform[6] = {x, xscale, 0.0, y, 0.0, -yscale};
  std::copy(transform, transform + 6, source.transform);
  char* wkt = nullptr;
  projected.exportToWkt(&wkt);
  source.projection = wkt != nullptr ? wkt : "";
  CPLFree(wkt);
  source.projectionName = projdef;
}

}  // namespace

bool IsOdimFile(int root) { return TextAttribute(root, NC_GLOBAL, "Conventions").rfind("ODIM_H5", 0) == 0; }

RainSource OpenOdimRainSource(const std::string& path, int root, const RainSourceOptions& options) {
  RainSource source;
  source.path = path;
  source.reader = RainReader::NetCdf;
  DescribeOdimGrid(source, root);
  std::string found;
  bool first = true;
  for (int k = 1;; ++k) {
    std::string datasetPath(1, '/');
    datasetPath += GroupName("dataset", k);
    const int dataset = Child(root, GroupName("dataset", k));
    if (dataset < 0) break;
    OdimData data;
    if (!ChooseData(root, dataset, datasetPath, options.variable, data, found)) continue;
    const std::string quantity = InheritedText(data.whats, "quantity");
    double gain = 1.0, offset = 0.0, nodata = 0.0, undetect = 0.0;
    InheritedNumber(data.whats, "gain", gain);
    InheritedNumber(data.whats, "offset", offset);
    const bool hasNodata = InheritedNumber(data.whats, "nodata", nodata);
    const bool hasUndetect = InheritedNumber(data.whats, "undetect", undetect);
    int varid = -1, dims = 0;
    std::size_t rows = 0, columns = 0;
    if (nc_inq_varid(data.group, "data", &varid) != NC_NOERR || nc_inq_varndims(data.group, varid, &dims) != NC_NOERR ||
        dims != 2) {
      StopAbout(path, data.path + " has no image (a two-dimensional dataset data)");
    }
    int dimensions[2] = {};
    nc_inq_vardimid(data.group, varid, dimensions);
    nc_inq_dimlen(data.group, dimensions[0], &rows);
    nc_inq_dimlen(data.group, dimensions[1], &columns);
    if (rows != static_cast<std::size_t>(source.height) || columns != static_cast<std::size_t>(source.width)) {
      StopAbout(path, data.path + "/data is " + std::to_string(columns) + " x " + std::to_string(rows) +
                          " pixels, /where says " + std::to_string(source.width) + " x " + std::to_string(source.height));
    }
    if (first) {
      source.variable = quantity;
      source.scale = gain;
      source.offset = offset;
      if (hasNodata) source.missingRaw.push_back(nodata);
      if (hasUndetect) source.zeroRaw.push_back(undetect);
      nc_type type = NC_NAT;
      nc_inq_vartype(data.group, varid, &type);
      if (type != NC_FLOAT && type != NC_DOUBLE) source.packingStep = std::abs(gain);
      first = false;
    } else if (quantity != source.variable || gain != source.scale || offset != source.offset ||
               (hasNodata && (source.missingRaw.empty() || nodata != source.missingRaw.front())) ||
               (hasUndetect && (source.zeroRaw.empty() || undetect != source.zeroRaw.front()))) {
      StopAbout(path, data.path + " differs from the first dataset in its quantity, gain, offset, nodata or "
                                  "undetect; give one file per dataset");
    }
    // The dataset's interval; an instant (a rate) gives its stamp alone.
    UtcSeconds start = 0, end = 0;
    const bool hasStart = OdimTime(InheritedText(data.whats, "startdate"), InheritedText(data.whats, "starttime"), start);
    const bool hasEnd = OdimTime(InheritedText(data.whats, "enddate"), InheritedText(data.whats, "endtime"), end);
    if (!hasEnd && !OdimTime(InheritedText(data.whats, "date"), InheritedText(data.whats, "time"), end)) {
      StopAbout(path, data.path + " has no time (enddate and endtime, or date and time)");
    }
    source.stamps.push_back(end);
    if (hasStart && end > start) source.intervals.push_back({start, end});
    source.stepGroups.push_back(data.path);
  }
  if (source.stepGroups.empty()) {
    StopAbout(path, (options.variable.empty() ? std::string("has no rain quantity (ACRR, mm accumulated, or RATE, "
                                                            "mm/h)")
                                              : "has no quantity " + options.variable) +
                        (found.empty() ? "" : "; it holds " + found));
  }
  // Intervals for all steps or for none: the stamps decide for instants.
  if (source.intervals.size() != source.stamps.size()) {
    source.intervals.clear();
  } else {
    source.intervalsFrom = "its datasets' startdate and enddate";
  }
  source.unitsText = !options.units.empty() ? options.units : source.variable == "ACRR" ? "mm" : "mm/h";
  source.units = RainUnitsOf(source.unitsText, path + ": quantity " + source.variable);
  return source;
}

}  // namespace runoff
