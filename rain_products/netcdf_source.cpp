// Rain files through the netCDF C library: CF conventions, as the ERA5, ERA5-Land,
// IMERG and CHIRPS downloads follow them.
#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <netcdf.h>

#include "netcdf_attributes.h"
#include "rain_source_readers.h"
#include "stop.h"
#include "units.h"

namespace runoff {

namespace {

// Being noreturn lets functions that return a value, such as ChooseVariable, end in a call to this
// without a return statement after it.
[[noreturn]] void StopAbout(const std::string& path, const std::string& problem) {
  Stop(path + ": " + problem);
}

// Turns a netCDF status code into a stop that names the file, the thing being read and the
// library's own error text. On NC_NOERR it does nothing, so calls can be wrapped in place.
void Check(int status, const std::string& path, const char* what) {
  if (status != NC_NOERR) StopAbout(path, std::string(what) + ": " + nc_strerror(status));
}

// The cast to unsigned char matters: std::tolower has undefined behaviour for negative values,
// which bytes above 127 are where char is signed.
std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// RoleOf assigns one of these to a dimension. Time and Step are kept apart so that a variable can
// carry both, as reference times by forecast steps do.
enum class DimensionRole { Time, Step, Latitude, Longitude, X, Y, Member, Other };

// dimensions and roles run in parallel, in the order the variable is stored. The same positions
// index dimensionLengths and fixedIndex in RainSource and the start and count arrays given to the
// library.
struct Variable {
  int varid = -1;
  std::string name;
  std::vector<int> dimensions;
  std::vector<DimensionRole> roles;
};

// The coordinate variable of a dimension: the variable of the dimension's name, in the
// group or (netCDF-4) in one of its parents.
bool CoordinateVariable(int group, const std::string& name, int& ncid, int& varid) {
  // A varid has meaning only together with the group it was found in, which may be a parent of the
  // group asked. Callers must therefore go on with the returned ncid and not with their own group.
  int current = group;
  while (true) {
    if (nc_inq_varid(current, name.c_str(), &varid) == NC_NOERR) {
      ncid = current;
      return true;
    }
    // The root group has no parent, so the call fails there. That is what ends the loop when no
    // level holds the name.
    int parent = -1;
    if (nc_inq_grp_parent(current, &parent) != NC_NOERR) return false;
    current = parent;
  }
}

// The first test that matches decides, so the order of the tests counts. A dimension without a
// coordinate variable leaves the three attribute texts empty and is judged by its name alone.
DimensionRole RoleOf(int group, int dimension) {
  char buffer[NC_MAX_NAME + 1] = {};
  nc_inq_dimname(group, dimension, buffer);
  const std::string name = buffer;
  const std::string lower = Lower(name);
  std::string units, standardName, axis;
  int ncid = -1, varid = -1;
  if (CoordinateVariable(group, name, ncid, varid)) {
    units = Lower(TextAttribute(ncid, varid, "units"));
    standardName = Lower(TextAttribute(ncid, varid, "standard_name"));
    axis = Lower(TextAttribute(ncid, varid, "axis"));
  }
  // The name is enough, even where the units hold no date: a dimension "time" in plain "hours" is
  // still Time, and ReadTimeAxis later reads its values as forecast steps. A dimension "step" in
  // "hours" falls through to the next test.
  if (standardName == "time" || axis == "t" || units.find(" since ") != std::string::npos ||
      lower == "time" || lower == "valid_time") {
    return DimensionRole::Time;
  }
  // A forecast's steps after its reference time (as GRIB fields come converted).
  if (standardName == "forecast_period" || lower == "step" || lower == "forecast_period") {
    return DimensionRole::Step;
  }
  // The units are already in lower case, so "degrees_N" arrives as "degrees_n" and "degreeN" as
  // "degreen". These tests must precede the axis tests below: a longitude with axis "X" and units
  // "degrees_east" would otherwise become a projected X.
  for (const char* north : {"degrees_north", "degree_north", "degree_n", "degrees_n", "degreen",
                            "degreesn"}) {
    if (units == north) return DimensionRole::Latitude;
  }
  for (const char* east : {"degrees_east", "degree_east", "degree_e", "degrees_e", "degreee",
                           "degreese"}) {
    if (units == east) return DimensionRole::Longitude;
  }
  if (standardName == "latitude" || lower == "lat" || lower == "latitude") return DimensionRole::Latitude;
  if (standardName == "longitude" || lower == "lon" || lower == "longitude") return DimensionRole::Longitude;
  if (standardName == "projection_x_coordinate" || axis == "x" || lower == "x") return DimensionRole::X;
  if (standardName == "projection_y_coordinate" || axis == "y" || lower == "y") return DimensionRole::Y;
  if (standardName == "realization" || lower == "number" || lower == "realization" ||
      lower == "member" || lower == "ensemble") {
    return DimensionRole::Member;
  }
  // Anything unrecognised, such as a height level. SelectMembers accepts such a dimension only
  // when its length is 1.
  return DimensionRole::Other;
}

int CountRole(const Variable& variable, DimensionRole role) {
  return static_cast<int>(std::count(variable.roles.begin(), variable.roles.end(), role));
}

// Gives the first position of the role, or -1 when the variable lacks it. Callers use the negative
// value as "no such dimension".
int PositionOf(const Variable& variable, DimensionRole role) {
  for (std::size_t i = 0; i < variable.roles.size(); ++i) {
    if (variable.roles[i] == role) return static_cast<int>(i);
  }
  return -1;
}

// A rain candidate: one time and two horizontal dimensions (latitude and longitude, or
// projected y and x), and not itself a coordinate.
bool IsGridOverTime(const Variable& variable) {
  // A time axis, a forecast's steps alone, or both (reference times by steps, as
  // xarray writes GRIB fields of several forecasts).
  const int times = CountRole(variable, DimensionRole::Time), steps = CountRole(variable, DimensionRole::Step);
  // (time, latitude, longitude), (step, latitude, longitude) and (time, step, latitude, longitude)
  // pass. (latitude, longitude) has no time role and fails, and so does a variable with two time
  // dimensions.
  if (times + steps < 1 || times > 1 || steps > 1) return false;
  // Exactly one of each is required, which also keeps coordinates out: a one-dimensional time or
  // latitude variable cannot have both horizontal roles.
  const bool latLon = CountRole(variable, DimensionRole::Latitude) == 1 &&
                      CountRole(variable, DimensionRole::Longitude) == 1;
  const bool projected =
      CountRole(variable, DimensionRole::X) == 1 && CountRole(variable, DimensionRole::Y) == 1;
  return latLon || projected;
}

// Lists the variables of this one group, without those of its children. The number of dimensions
// is asked for first, because the vector must have its full size before the library writes the
// dimension ids into it.
std::vector<Variable> Variables(int group) {
  int count = 0;
  nc_inq_nvars(group, &count);
  std::vector<int> ids(static_cast<std::size_t>(count));
  nc_inq_varids(group, &count, ids.data());
  std::vector<Variable> variables;
  for (int varid : ids) {
    Variable variable;
    variable.varid = varid;
    char name[NC_MAX_NAME + 1] = {};
    int dims = 0;
    nc_inq_var(group, varid, name, nullptr, &dims, nullptr, nullptr);
    variable.name = name;
    variable.dimensions.resize(static_cast<std::size_t>(dims));
    nc_inq_vardimid(group, varid, variable.dimensions.data());
    for (int dimension : variable.dimensions) variable.roles.push_back(RoleOf(group, dimension));
    variables.push_back(std::move(variable));
  }
  return variables;
}

std::string Names(const std::vector<const Variable*>& variables) {
  std::string names;
  for (const Variable* variable : variables) {
    if (!names.empty()) names += ", ";
    names += variable->name;
  }
  return names;
}

// Picks by falling certainty: the variable asked for, the only one with a precipitation
// standard_name, the only candidate, then IMERG's names. Anything less clear stops. The result
// refers to an element of variables, so the caller must keep that vector alive and unchanged while
// using it.
const Variable& ChooseVariable(const std::string& path, int group, const std::vector<Variable>& variables,
                               const std::string& wanted) {
  std::vector<const Variable*> candidates;
  for (const Variable& variable : variables) {
    if (IsGridOverTime(variable)) candidates.push_back(&variable);
  }
  if (!wanted.empty()) {
    for (const Variable& variable : variables) {
      if (variable.name != wanted) continue;
      // A variable asked for by name is still held to the grid test, since the later steps need
      // its time and horizontal positions.
      if (!IsGridOverTime(variable)) {
        StopAbout(path, "the variable " + wanted +
                            " has no time and two horizontal dimensions (latitude and longitude, "
                            "or projected y and x)");
      }
      return variable;
    }
    StopAbout(path, "no variable " + wanted + " (" +
                        (candidates.empty() ? std::string("the file has no rain variable")
                                            : "the file has " + Names(candidates)) +
                        ")");
  }
  std::vector<const Variable*> precipitation;
  for (const Variable* variable : candidates) {
    // A standard_name can equal at most one entry of the list, so a variable is added at most once
    // and the size below is a true count of variables.
    const std::string name = TextAttribute(group, variable->varid, "standard_name");
    for (const char* rain : {"precipitation_flux", "precipitation_amount", "lwe_precipitation_rate",
                             "lwe_thickness_of_precipitation_amount"}) {
      if (name == rain) precipitation.push_back(variable);
    }
  }
  // One marked variable beats the unmarked candidates: a file with a temperature grid and one
  // precipitation_flux grid needs no choice by the user.
  if (precipitation.size() == 1) return *precipitation.front();
  if (precipitation.size() > 1) {
    StopAbout(path, "several precipitation variables (" + Names(precipitation) +
                        "); choose one with --variable");
  }
  if (candidates.size() == 1) return *candidates.front();
  // IMERG's merged estimate among its error, probability and partial estimates.
  for (const char* name : {"precipitation", "precipitationCal"}) {
    // The names are the outer loop, so "precipitation" wins over "precipitationCal" when a file
    // has both, whatever their order in the file.
    for (const Variable* variable : candidates) {
      if (variable->name == name) return *variable;
    }
  }
  if (candidates.empty()) {
    StopAbout(path, "no variable with a time axis and two horizontal dimensions (latitude and "
                    "longitude, or projected y and x)");
  }
  StopAbout(path, "several variables could be the rain (" + Names(candidates) +
                      "); choose one with --variable");
}

// Reads a dimension's coordinate and, where the pointers are not null, its attributes and ids. The
// group returned through ncidOut is where the coordinate lives, which is where ReadTimeAxis must
// look for the bounds and the reference time.
std::vector<double> CoordinateValues(const std::string& path, int group, int dimension,
                                     std::string* units, std::string* calendar,
                                     std::string* bounds, int* ncidOut, int* varidOut) {
  char name[NC_MAX_NAME + 1] = {};
  std::size_t length = 0;
  nc_inq_dim(group, dimension, name, &length);
  int ncid = -1, varid = -1;
  if (!CoordinateVariable(group, name, ncid, varid)) {
    StopAbout(path, std::string("the dimension ") + name + " has no coordinate variable");
  }
  std::vector<double> values(length);
  // A dimension of length 0, such as an unlimited time without records, gives an empty vector and
  // no read.
  if (length > 0) Check(nc_get_var_double(ncid, varid, values.data()), path, name);
  if (units != nullptr) *units = TextAttribute(ncid, varid, "units");
  if (calendar != nullptr) *calendar = TextAttribute(ncid, varid, "calendar");
  if (bounds != nullptr) *bounds = TextAttribute(ncid, varid, "bounds");
  if (ncidOut != nullptr) *ncidOut = ncid;
  if (varidOut != nullptr) *varidOut = varid;
  return values;
}

// The forecast's reference time: a variable of one value whose standard_name is
// forecast_reference_time, else one named time or forecast_reference_time, in a time
// since a date.
bool ReferenceTime(const std::string& path, int group, UtcSeconds& reference) {
  // Returns false when no variable qualifies and leaves reference untouched. A variable that
  // qualifies but cannot be read stops the program.
  int count = 0;
  nc_inq_nvars(group, &count);
  std::vector<int> ids(static_cast<std::size_t>(count));
  if (count > 0) nc_inq_varids(group, &count, ids.data());
  int found = -1;
  // The first pass goes through all variables by standard_name, and the second looks at names only
  // if the first found nothing. A marked variable thus wins over one merely called "time", even if
  // it comes later in the file.
  for (int pass = 0; pass < 2 && found < 0; ++pass) {
    for (int varid : ids) {
      char name[NC_MAX_NAME + 1] = {};
      int dims = 0;
      nc_inq_var(group, varid, name, nullptr, &dims, nullptr, nullptr);
      const std::string lower = Lower(name);
      const bool named = pass == 0 ? Lower(TextAttribute(group, varid, "standard_name")) == "forecast_reference_time"
                                   : lower == "time" || lower == "forecast_reference_time";
      if (!named) continue;
      std::vector<int> dimensionIds(static_cast<std::size_t>(dims));
      nc_inq_vardimid(group, varid, dimensionIds.data());
      // A scalar has no dimensions, so the product stays 1 and it qualifies, as does an array of
      // shape 1 by 1. A time axis of 24 values gives 24 and is passed over.
      std::size_t values = 1;
      for (int dimension : dimensionIds) {
        std::size_t length = 0;
        nc_inq_dimlen(group, dimension, &length);
        values *= length;
      }
      // The test for " since " passes over a "time" in plain hours, which holds a step and no
      // date. The break leaves the inner loop, and found ends the outer one.
      if (values == 1 && TextAttribute(group, varid, "units").find(" since ") != std::string::npos) {
        found = varid;
        break;
      }
    }
  }
  if (found < 0) return false;
  double value = 0.0;
  // This call reads the whole variable into a single double, which is within bounds only because
  // the search accepted nothing but variables of one value.
  Check(nc_get_var_double(group, found, &value), path, "forecast_reference_time");
  reference = CfTimeStamps({value}, TextAttribute(group, found, "units"),
                           TextAttribute(group, found, "calendar"), path).front();
  return true;
}

// Whether the file is IMERG: a global attribute (the root's or the group's, such as
// FileHeader "AlgorithmID=3IMERG;...") or the file's name says so.
bool SaysImerg(const std::string& path, int root, int group) {
  // Only the part from the last slash on is searched, so a directory name does not count: for
  // "/data/IMERG/x.nc" the search starts at position 11 and finds nothing.
  const std::size_t slash = path.find_last_of('/');
  if (path.find("IMERG", slash == std::string::npos ? 0 : slash) != std::string::npos) return true;
  // FileHeader may sit on the root while the grid is in a child group, so both are searched. If
  // they are the same group it is searched twice with the same result.
  for (int ncid : {root, group}) {
    int count = 0;
    nc_inq_varnatts(ncid, NC_GLOBAL, &count);
    for (int i = 0; i < count; ++i) {
      char name[NC_MAX_NAME + 1] = {};
      // Attributes are numbered from 0. Those that are numbers come back from TextAttribute as an
      // empty text and cannot match.
      if (nc_inq_attname(ncid, NC_GLOBAL, i, name) != NC_NOERR) continue;
      if (TextAttribute(ncid, NC_GLOBAL, name).find("IMERG") != std::string::npos) return true;
    }
  }
  return false;
}

// Steps as seconds, from a forecast_period axis in a unit of time.
std::vector<double> StepSeconds(const std::string& path, const std::vector<double>& values,
                                const std::string& units) {
  // The unit must convert to seconds: 6 in "hours" becomes 21600. A unit of another kind yields no
  // converter and stops with the converter's own explanation.
  const UnitConversion conversion = FindUnitConverter(units, "s");
  if (!conversion.converter) {
    StopAbout(path, "the forecast steps have the units \"" + units + "\", not a time (" +
                        conversion.problem + ")");
  }
  std::vector<double> seconds;
  for (double value : values) {
    const double step = ConvertValue(*conversion.converter, value);
    // Keeps the later llround within range, since 1e12 seconds are about 31,700 years. The
    // isfinite test is needed as well, because a NaN compares false with the limit and would slip
    // past it.
    if (!std::isfinite(step) || std::abs(step) > 1e12) StopAbout(path, "the forecast steps hold a value that is no time");
    seconds.push_back(step);
  }
  return seconds;
}

// Whether every value of a field is missing: the fields of a reference time and step
// that a conversion filled for the steps outside what was asked for.
bool FieldMissing(int group, int varid, const RainSource& source, std::size_t time, std::size_t step) {
  // Relies on fixedIndex from SelectMembers and missingRaw from ReadUnitsAndPacking, so both must
  // have run. Every dimension has a count of 1 except y and x, which makes the read one whole
  // field of the chosen member.
  std::vector<std::size_t> start = source.fixedIndex, count(start.size(), 1);
  start[static_cast<std::size_t>(source.timeDimension)] = time;
  start[static_cast<std::size_t>(source.stepDimension)] = step;
  const std::size_t y = static_cast<std::size_t>(source.yDimension), x = static_cast<std::size_t>(source.xDimension);
  count[y] = source.dimensionLengths[y];
  count[x] = source.dimensionLengths[x];
  std::vector<double> values(count[y] * count[x]);
  // A field that is empty or cannot be read counts as present. It stays in the list, and a lasting
  // read error then stops in ReadNetCdfWindow instead of quietly removing a time step.
  if (values.empty() || nc_get_vara_double(group, varid, start.data(), count.data(), values.data()) != NC_NOERR) {
    return false;
  }
  for (double value : values) {
    // The library returns packed numbers as stored, so they are compared with the markers in their
    // raw form, before scale and offset. NaN needs its own test because it equals nothing, itself
    // included.
    bool missing = std::isnan(value);
    for (double marker : source.missingRaw) missing = missing || value == marker;
    if (!missing) return false;
  }
  return true;
}

// Reference times by steps: each field valid at its reference time plus its step,
// the fields that are wholly missing left out.
void ReadReferenceTimesBySteps(RainSource& source, int group, const Variable& variable) {
  // stamps and fields grow together, so entry k of fields tells where the data of stamp k lie.
  // References 00:00 and 12:00 with steps of 1 and 2 hours give the stamps 01:00, 02:00, 13:00 and
  // 14:00 with the fields {0,0}, {0,1}, {1,0} and {1,1}.
  std::string units, calendar;
  const std::vector<double> references = CoordinateValues(
      source.path, group, variable.dimensions[static_cast<std::size_t>(source.timeDimension)], &units, &calendar,
      nullptr, nullptr, nullptr);
  const std::vector<UtcSeconds> bases = CfTimeStamps(references, units, calendar, source.path);
  std::string stepUnits;
  const std::vector<double> stepValues = CoordinateValues(
      source.path, group, variable.dimensions[static_cast<std::size_t>(source.stepDimension)], &stepUnits, nullptr,
      nullptr, nullptr, nullptr);
  const std::vector<double> steps = StepSeconds(source.path, stepValues, stepUnits);
  for (std::size_t i = 0; i < bases.size(); ++i) {
    for (std::size_t j = 0; j < steps.size(); ++j) {
      // Skipping before both push_back calls keeps the two lists the same length. The test reads
      // the whole field, so opening such a file costs up to one field read per pair of reference
      // and step.
      if (FieldMissing(group, variable.varid, source, i, j)) continue;
      source.stamps.push_back(bases[i] + static_cast<UtcSeconds>(std::llround(steps[j])));
      source.fields.push_back({i, j});
    }
  }
  // With several references no single one describes the whole source, so the reference time is
  // recorded only when there is exactly one.
  if (bases.size() == 1) {
    source.hasReferenceTime = true;
    source.referenceTime = bases.front();
  }
}

// Fills the time steps of source from the variable's time dimension.
void ReadTimeAxis(RainSource& source, int group, const Variable& variable, bool imerg,
                  const RainSourceOptions& options) {
  // Set only when the variable has a time and a step dimension. For steps alone, timeDimension
  // points at the step axis and the code below handles it.
  if (source.stepDimension >= 0) {
    ReadReferenceTimesBySteps(source, group, variable);
    return;
  }
  const int dimension = variable.dimensions[static_cast<std::size_t>(source.timeDimension)];
  std::string units, calendar, boundsName;
  int ncid = -1, varid = -1;
  const std::vector<double> values =
      CoordinateValues(source.path, group, dimension, &units, &calendar, &boundsName, &ncid, &varid);
  if (units.empty()) StopAbout(source.path, "the time axis has no units");
  // An axis without a date counts from the reference time: a reference of 06:00 with the values 3
  // and 6 in hours becomes 10800 and 21600 seconds, hence the stamps 09:00 and 12:00.
  if (Lower(units).find(" since ") == std::string::npos) {
    // Forecast steps: each valid time is the reference time plus the step.
    UtcSeconds reference = 0;
    // The search uses the group in which the axis was found, which can be a parent of the
    // variable's group.
    if (!ReferenceTime(source.path, ncid, reference)) {
      StopAbout(source.path, "the forecast steps in \"" + units + "\" have no reference time (a "
                             "variable of one value with the standard_name forecast_reference_time)");
    }
    const UnitConversion conversion = FindUnitConverter(units, "s");
    if (!conversion.converter) {
      StopAbout(source.path, "the forecast steps have the units \"" + units + "\", not a time (" +
                                 conversion.problem + ")");
    }
    for (double value : values) {
      const double seconds = ConvertValue(*conversion.converter, value);
      if (!std::isfinite(seconds) || std::abs(seconds) > 1e12) {
        StopAbout(source.path, "the forecast steps hold a value that is no time");
      }
      source.stamps.push_back(reference + static_cast<UtcSeconds>(std::llround(seconds)));
    }
    source.referenceTime = reference;
    source.hasReferenceTime = true;
    return;
  }
  if (imerg && Lower(calendar) == "julian") {
    // IMERG declares "julian" for an axis that its documentation defines as seconds
    // since 1970-01-01 UTC in the ordinary calendar.
    source.notes.push_back("Note: " + source.path + ": IMERG's time axis says calendar \"julian\"; read as "
                           "IMERG's documentation defines it, " + units + " in the standard calendar");
    // Has to happen before the stamps are decoded, and the time bounds further down use the same
    // changed calendar, so both stay on one time scale.
    calendar = "standard";
  }
  source.stamps = CfTimeStamps(values, units, calendar, source.path);
  if (imerg) {
    source.stampMark = StampMark::Start;
    source.intervalsFrom = "IMERG's convention, a stamp at the start of its half hour";
  }
  // Comes after the IMERG default so that an explicit choice of the user overrides it.
  if (options.stamp != StampChoice::File) {
    source.stampMark = options.stamp == StampChoice::Start ? StampMark::Start : StampMark::End;
  }
  int boundsId = -1;
  // Time bounds, where the file has them, take precedence: the ERA5 convention is considered only
  // if none are named or the named variable does not exist.
  if (boundsName.empty() || nc_inq_varid(ncid, boundsName.c_str(), &boundsId) != NC_NOERR) {
    // ERA5's total precipitation is the amount of the hour that ends at the stamp,
    // however far apart the stamps are (hours sampled every 6 hours stay hours).
    const std::string shortName = TextAttribute(group, variable.varid, "GRIB_shortName");
    // GRIB_paramId may be stored as a number or as text. Each reader returns empty for the other
    // kind, so both are asked and either form of 228 is recognised.
    const std::vector<double> parameter = NumberAttribute(group, variable.varid, "GRIB_paramId");
    const std::string parameterText = TextAttribute(group, variable.varid, "GRIB_paramId");
    const bool era5 = variable.name == "tp" || shortName == "tp" || parameterText == "228" ||
                      (parameter.size() == 1 && parameter.front() == 228.0);
    // Only an amount needs the length of its interval to become a rate, so a "tp" given as a rate
    // is left alone. The test uses source.units, which ReadUnitsAndPacking must have set before.
    if (era5 && source.units.quantity == RainQuantity::Amount) {
      source.conventionLength = kSecondsPerHour;
      source.intervalsFrom = "the convention of ERA5's tp, the amount of the hour that ends at the stamp";
    }
    return;
  }
  // Bounds are stored as one pair per stamp, so the edges of stamp i are at 2i and 2i + 1: those
  // of stamp 2 are at 4 and 5.
  std::vector<double> bounds(values.size() * 2);
  if (bounds.empty()) return;
  Check(nc_get_var_double(ncid, boundsId, bounds.data()), source.path, boundsName.c_str());
  // Bounds carry the units of their coordinate (CF 7.1).
  const std::vector<UtcSeconds> edges = CfTimeStamps(bounds, units, calendar, source.path);
  for (std::size_t i = 0; i < values.size(); ++i) {
    const UtcSeconds a = edges[2 * i], b = edges[2 * i + 1];
    // Equal and reversed edges both stop, so each interval kept has a positive length. One is
    // added per stamp, in the same order as stamps.
    if (!(b > a)) {
      StopAbout(source.path, "the time bounds of " + FormatUtc(source.stamps[i]) + " are empty");
    }
    source.intervals.push_back({a, b});
  }
  source.intervalsFrom = "its time bounds";
}

void ReadUnitsAndPacking(RainSource& source, int group, const Variable& variable,
                         const RainSourceOptions& options) {
  // Must run before ReadTimeAxis, which needs the kind of quantity and the missing markers. Units
  // given by the user replace the file's entirely, so a wrong or absent units attribute can be
  // overridden.
  source.unitsText = options.units.empty() ? TextAttribute(group, variable.varid, "units") : options.units;
  if (source.unitsText.empty()) {
    StopAbout(source.path, "the variable " + variable.name + " has no units; give them with --units");
  }
  source.units = RainUnitsOf(source.unitsText, source.path + ": variable " + variable.name);
  const std::vector<double> scale = NumberAttribute(group, variable.varid, "scale_factor");
  const std::vector<double> offset = NumberAttribute(group, variable.varid, "add_offset");
  // An absent attribute leaves the value that RainSource starts with, and of several values the
  // first counts.
  if (!scale.empty()) source.scale = scale.front();
  if (!offset.empty()) source.offset = offset.front();
  nc_type type = NC_NAT;
  nc_inq_vartype(group, variable.varid, &type);
  if (type == NC_BYTE || type == NC_SHORT || type == NC_INT || type == NC_UBYTE ||
      type == NC_USHORT || type == NC_UINT || type == NC_INT64 || type == NC_UINT64) {
    // For integers this is the distance between neighbouring unpacked values: with a scale of 0.1
    // and no offset, raw 12 and 13 mean 1.2 and 1.3. The absolute value covers a negative scale.
    // Floating-point variables do not set it.
    source.packingStep = std::abs(source.scale);
  }
  // Both attributes may be present and missing_value may hold several numbers, so all are
  // collected. They stay in raw form, to be compared with values that are not yet unpacked.
  for (const char* name : {"_FillValue", "missing_value"}) {
    const std::vector<double> markers = NumberAttribute(group, variable.varid, name);
    source.missingRaw.insert(source.missingRaw.end(), markers.begin(), markers.end());
  }
  if (!HasAttribute(group, variable.varid, "_FillValue")) {
    // Unwritten values hold the library's default fill value of the type.
    if (type == NC_FLOAT) source.missingRaw.push_back(static_cast<double>(NC_FILL_FLOAT));
    // Equality works because the stored value and the constant reach double in the same way,
    // without rounding.
    if (type == NC_DOUBLE) source.missingRaw.push_back(NC_FILL_DOUBLE);
    if (type == NC_SHORT) source.missingRaw.push_back(NC_FILL_SHORT);
  }
}

// Gives fixedIndex one entry per dimension: the chosen member, and 0 elsewhere. Later reads
// overwrite the entries of time, step, y and x. It needs dimensionLengths to be filled already.
void SelectMembers(RainSource& source, int group, const Variable& variable,
                   const RainSourceOptions& options) {
  source.fixedIndex.assign(variable.dimensions.size(), 0);
  for (std::size_t i = 0; i < variable.dimensions.size(); ++i) {
    const DimensionRole role = variable.roles[i];
    const std::size_t length = source.dimensionLengths[i];
    char name[NC_MAX_NAME + 1] = {};
    nc_inq_dimname(group, variable.dimensions[i], name);
    if (role == DimensionRole::Member) {
      // Members count from 0 and a negative option means that none was asked for. Of 5 members, 4
      // is the last accepted and 5 stops.
      if (options.member >= 0 && static_cast<std::size_t>(options.member) >= length) {
        StopAbout(source.path, "member " + std::to_string(options.member) + " was asked for, the "
                               "dimension " + name + " has " + std::to_string(length) + " members");
      }
      // Without a choice a single member is taken silently, while several stop, since picking one
      // would be arbitrary.
      if (options.member < 0 && length > 1) {
        StopAbout(source.path, "the variable " + variable.name + " has " + std::to_string(length) +
                                   " ensemble members (dimension " + name +
                                   "); a file of one member is needed");
      }
      source.fixedIndex[i] = options.member >= 0 ? static_cast<std::size_t>(options.member) : 0;
    } else if (role == DimensionRole::Other && length > 1) {
      StopAbout(source.path, "the variable " + variable.name + " has the dimension " + name + " of " +
                                 std::to_string(length) +
                                 " values besides time and position; one value is needed");
    }
  }
}

}  // namespace

// nullopt here means that the netCDF library could not open the file; problems found in the code
// below stop the program instead. The order of the steps is fixed: lengths and positions first,
// then members, units and time, because each relies on fields the earlier ones filled.
std::optional<RainSource> OpenNetCdfRainSource(const std::string& path,
                                               const RainSourceOptions& options) {
  int root = -1;
  if (nc_open(path.c_str(), NC_NOWRITE, &root) != NC_NOERR) return std::nullopt;
  RainFileHandle file;  // closes the file on every way out
  file.ncid = root;
  // ODIM files keep an image per group instead of a variable over time, so they go to their own
  // reader before any search for a grid.
  if (IsOdimFile(root)) return OpenOdimRainSource(path, root, options);
  // HDF5 downloads (IMERG) keep their grids in a group: searched when the root holds
  // no grid over time, or not the variable asked for.
  int group = root;
  std::vector<Variable> variables = Variables(root);
  const auto named = [&](const Variable& variable) { return variable.name == options.variable; };
  // A variable asked for is looked up by name alone, whether or not it is a grid. ChooseVariable
  // can then say that its dimensions do not fit, instead of that it does not exist.
  const bool search = options.variable.empty()
                          ? std::none_of(variables.begin(), variables.end(), IsGridOverTime)
                          : std::none_of(variables.begin(), variables.end(), named);
  if (search) {
    int count = 0;
    nc_inq_grps(root, &count, nullptr);
    std::vector<int> groups(static_cast<std::size_t>(count));
    if (count > 0) nc_inq_grps(root, &count, groups.data());
    // Only the direct children of the root are searched, and the first that fits wins. If none
    // does, group and variables stay those of the root and ChooseVariable reports the problem.
    for (int child : groups) {
      std::vector<Variable> inside = Variables(child);
      const bool holds = options.variable.empty() ? std::any_of(inside.begin(), inside.end(), IsGridOverTime)
                                                  : std::any_of(inside.begin(), inside.end(), named);
      if (holds) {
        // group and variables must change together, because the varids in the list are valid only
        // in the group they came from.
        group = child;
        variables = std::move(inside);
        break;
      }
    }
  }
  const Variable& variable = ChooseVariable(path, group, variables, options.variable);
  RainSource source;
  source.path = path;
  source.variable = variable.name;
  source.reader = RainReader::NetCdf;
  // The name is kept rather than the id, since ReadNetCdfWindow works on a handle whose ids may
  // differ. An empty name stands for the root.
  if (group != root) {
    char name[NC_MAX_NAME + 1] = {};
    nc_inq_grpname(group, name);
    source.group = name;
  }
  for (int dimension : variable.dimensions) {
    std::size_t length = 0;
    nc_inq_dimlen(group, dimension, &length);
    source.dimensionLengths.push_back(length);
  }
  source.timeDimension = PositionOf(variable, DimensionRole::Time);
  if (source.timeDimension < 0) {
    source.timeDimension = PositionOf(variable, DimensionRole::Step);  // the steps alone
  } else {
    source.stepDimension = PositionOf(variable, DimensionRole::Step);
  }
  // The horizontal positions are needed already here: for reference times by steps, ReadTimeAxis
  // calls FieldMissing, which reads whole fields through them.
  const bool latLon = CountRole(variable, DimensionRole::Latitude) == 1;
  source.yDimension = PositionOf(variable, latLon ? DimensionRole::Latitude : DimensionRole::Y);
  source.xDimension = PositionOf(variable, latLon ? DimensionRole::Longitude : DimensionRole::X);
  SelectMembers(source, group, variable, options);
  ReadUnitsAndPacking(source, group, variable, options);
  ReadTimeAxis(source, group, variable, SaysImerg(path, root, group), options);
  if (CountRole(variable, DimensionRole::Latitude) == 1) {
    source.geometry = RainGeometry::LatLon;
    source.yDimension = PositionOf(variable, DimensionRole::Latitude);
    source.xDimension = PositionOf(variable, DimensionRole::Longitude);
    source.latitudes = CoordinateValues(path, group, variable.dimensions[source.yDimension],
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
    source.longitudes = CoordinateValues(path, group, variable.dimensions[source.xDimension],
                                         nullptr, nullptr, nullptr, nullptr, nullptr);
    source.width = static_cast<int>(source.longitudes.size());
    source.height = static_cast<int>(source.latitudes.size());
    const std::string mapping = TextAttribute(group, variable.varid, "grid_mapping");
    // The comparison is exact, so a rotated pole ("rotated_latitude_longitude") stops here. A
    // grid_mapping that names a variable not found in the group is passed over.
    if (!mapping.empty()) {
      int mappingId = -1;
      if (nc_inq_varid(group, mapping.c_str(), &mappingId) == NC_NOERR &&
          TextAttribute(group, mappingId, "grid_mapping_name") != "latitude_longitude") {
        StopAbout(path, "the variable " + variable.name + " has latitude and longitude with the "
                        "grid_mapping " + mapping + ", which is not a latitude/longitude grid");
      }
    }
  } else {
    source.geometry = RainGeometry::Projected;
    source.yDimension = PositionOf(variable, DimensionRole::Y);
    source.xDimension = PositionOf(variable, DimensionRole::X);
    // Exactly three dimensions are allowed, so reference times by steps stop here, and so does an
    // extra dimension of length 1 that SelectMembers let through.
    if (CountRole(variable, DimensionRole::Member) > 0 || variable.dimensions.size() != 3) {
      StopAbout(path, "a projected grid is read with the dimensions time, y and x only");
    }
    nc_close(file.ncid);  // GDAL opens the file again
    // Marks the handle as empty, so that the id just closed is not closed a second time when file
    // goes out of scope.
    file.ncid = -1;
    DescribeProjectedNetCdf(source);
  }
  return source;
}

// Fills the handle only after the open succeeded. Its previous ncid is simply replaced, so the
// handle passed in must not hold an open file.
void OpenNetCdfFile(RainFileHandle& file, const std::string& path) {
  int ncid = -1;
  const int status = nc_open(path.c_str(), NC_NOWRITE, &ncid);
  if (status != NC_NOERR) StopAbout(path, std::string("cannot open it: ") + nc_strerror(status));
  file.path = path;
  file.ncid = ncid;
}

// Fills raw with the window of one step in row order, so the value at column x of row y is raw[y *
// xCount + x]. Values are as stored, without scale, offset or missing markers applied. step
// indexes the source's list of time steps.
void ReadNetCdfWindow(const RainFileHandle& file, const RainSource& source, int step,
                      const RainWindow& window, std::vector<double>& raw) {
  // Casting the first factor makes the product a std::size_t, so a large window does not overflow
  // int.
  const std::size_t size = static_cast<std::size_t>(window.xCount) * window.yCount;
  raw.resize(size);
  if (!source.stepGroups.empty()) {  // ODIM_H5: an image (rows from the north, columns) per step
    // The entry is the full path of the step's group from the root, which is why it is resolved
    // with the full-name lookup. The image is already in [y][x] order and needs no transposing.
    const std::string& path = source.stepGroups[static_cast<std::size_t>(step)];
    int group = -1, varid = -1;
    Check(nc_inq_grp_full_ncid(file.ncid, path.c_str(), &group), source.path, path.c_str());
    Check(nc_inq_varid(group, "data", &varid), source.path, path.c_str());
    const std::size_t start[2] = {static_cast<std::size_t>(window.yFirst), static_cast<std::size_t>(window.xFirst)};
    const std::size_t count[2] = {static_cast<std::size_t>(window.yCount), static_cast<std::size_t>(window.xCount)};
    if (size > 0) Check(nc_get_vara_double(group, varid, start, count, raw.data()), source.path, path.c_str());
    return;
  }
  // Group and variable are found by name on each call, since ids belong to the open handle and not
  // to the description in source.
  int group = file.ncid;
  if (!source.group.empty()) {
    Check(nc_inq_grp_ncid(file.ncid, source.group.c_str(), &group), source.path, source.group.c_str());
  }
  int varid = -1;
  Check(nc_inq_varid(group, source.variable.c_str(), &varid), source.path, source.variable.c_str());
  // Starting from fixedIndex keeps the chosen member, and a count of 1 in every dimension but y
  // and x limits the read to one field.
  std::vector<std::size_t> start = source.fixedIndex, count(start.size(), 1);
  if (source.stepDimension >= 0) {
    // Fields that are wholly missing were left out, so step is not simply reference times the
    // number of steps plus the step's place. The recorded pair gives the real position.
    const std::array<std::size_t, 2>& field = source.fields[static_cast<std::size_t>(step)];
    start[static_cast<std::size_t>(source.timeDimension)] = field[0];
    start[static_cast<std::size_t>(source.stepDimension)] = field[1];
  } else {
    start[static_cast<std::size_t>(source.timeDimension)] = static_cast<std::size_t>(step);
  }
  start[static_cast<std::size_t>(source.yDimension)] = static_cast<std::size_t>(window.yFirst);
  count[static_cast<std::size_t>(source.yDimension)] = static_cast<std::size_t>(window.yCount);
  start[static_cast<std::size_t>(source.xDimension)] = static_cast<std::size_t>(window.xFirst);
  count[static_cast<std::size_t>(source.xDimension)] = static_cast<std::size_t>(window.xCount);
  // Placed after the lookups, so a missing group or variable stops even for an empty window.
  if (size == 0) return;
  // Raw values: a packed file's integers stay integers until they are unpacked, so that
  // its fill value is recognised exactly.
  Check(nc_get_vara_double(group, varid, start.data(), count.data(), raw.data()), source.path,
        source.variable.c_str());
  // The library returns values in stored order, here column by column. With xCount 3 and yCount 2,
  // the value at x = 2, y = 0 is raw[4] and moves to transposed[2]. Only the order of x and y
  // matters, as the other dimensions have a count of 1.
  if (source.xDimension < source.yDimension) {  // stored x first (IMERG): make it [y][x]
    std::vector<double> transposed(size);
    for (int x = 0; x < window.xCount; ++x) {
      for (int y = 0; y < window.yCount; ++y) {
        transposed[static_cast<std::size_t>(y) * window.xCount + x] =
            raw[static_cast<std::size_t>(x) * window.yCount + y];
      }
    }
    raw.swap(transposed);
  }
}

}  // namespace runoff
