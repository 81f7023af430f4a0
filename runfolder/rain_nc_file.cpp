#include "rain_nc_file.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#ifdef RUNOFF_HAVE_NETCDF
#include <netcdf.h>
#include <thread>
#include <zlib.h>

#include "netcdf_attributes.h"
#include "netcdf_handle.h"
#endif
#ifdef RUNOFF_HAVE_HDF5
#include <hdf5.h>
#endif

namespace runoff {

namespace {

std::string Degrees(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.12g", value);
  return text;
}

// Coordinates that differ by less than a millionth of the spacing are the same:
// param-event.dat holds them to twelve digits.
bool SameCoordinate(double a, double b, double spacing) {
  // The second term allows for rounding in large coordinates: at 140 degrees with a spacing of 0.1
  // the tolerance is 1e-7 + 1.4e-10.
  return std::fabs(a - b) <= 1e-6 * std::fabs(spacing) + 1e-12 * std::fabs(b);
}

}  // namespace

#ifndef RUNOFF_HAVE_NETCDF

// Empty, but a complete type, so the functions below can be compiled; OpenRainNc creates none
// here.
struct RainNcFile {};

bool RainNcBuilt() { return false; }

bool CreateRainNc(RainNcWriter&, const std::string& path, const RainNcGrid&, int, const CivilDate&,
                  const std::string&, std::string& why) {
  why = path + " needs the netCDF library, which this build does not have";
  return false;
}
bool AppendRainNcHour(RainNcWriter&, const float*, std::string& why) {
  why = "this build has no netCDF library";
  return false;
}
bool AppendRainNcHours(RainNcWriter&, const float*, int, std::string& why) {
  why = "this build has no netCDF library";
  return false;
}
// Creation fails in this build, so there is nothing to close and closing succeeds.
bool CloseRainNc(RainNcWriter&, std::string&) { return true; }

std::shared_ptr<RainNcFile> OpenRainNc(const std::string& path, std::string& problem) {
  problem = path + " needs the netCDF library, which this build does not have.";
  return nullptr;
}
bool ReadRainNcHour(RainNcFile&, int, int, float*, CivilDate&, int&) { return false; }
std::string RainNcMismatch(const RainNcFile&, const RainNcGrid&, int) { return {}; }

#else

// The file closes itself (NetcdfHandle) when the last reader lets it go.
struct RainNcFile : NetcdfHandle {
  int rain = -1;
  // Kept for the messages of RainNcMismatch.
  std::string path;
  int columns = 0, rows = 0, hours = 0;
  bool southFirst = false;  // lat ascending: rows are turned on reading
  std::vector<double> longitudes, latitudes;  // as in the file
  CivilDate firstDay;
  // Index from 0 of the hour the next read takes; it is also advanced by a read that fails.
  int next = 0;
  // Room for one frame in file order, sized only when southFirst is set.
  std::vector<float> frame;
};

namespace {

// Keeps the first message: later failures leave a why that is already filled alone. The public
// functions therefore clear it before their first call.
bool Ok(int status, std::string& why) {
  if (status == NC_NOERR) return true;
  if (why.empty()) why = nc_strerror(status);
  return false;
}

bool PutText(int id, int variable, const char* name, const std::string& text, std::string& why) {
  return Ok(PutTextAttribute(id, variable, name, text), why);
}

// "hours since YYYY-MM-DD 00:00:00" (or without the time): the first day.
bool HoursSinceDay(const std::string& units, CivilDate& day) {
  const std::string prefix = "hours since ";
  // The length is checked before the substr below, which throws when its start lies past the end.
  if (units.compare(0, prefix.size(), prefix) != 0 || units.size() < prefix.size() + 10) return false;
  const std::string rest = units.substr(prefix.size() + 10);
  // Only midnight is accepted, as the hours of a day are derived by dividing by 24: "hours since
  // 2020-01-02 06:00:00" leaves " 06:00:00" and is refused.
  if (!rest.empty() && rest != " 00:00:00" && rest != " 00:00" && rest != " 0:0:0") return false;
  return ParseDate(std::string_view(units).substr(prefix.size(), 10), day);
}

bool ReadCoordinate(int id, const char* name, int dimension, std::vector<double>& values) {
  // The variable must have exactly the given dimension as its only one. That makes the dimension's
  // length the number of values nc_get_var_double writes, so the vector is large enough.
  int variable = -1, dimensions = 0, dimensionIds[NC_MAX_VAR_DIMS];
  if (nc_inq_varid(id, name, &variable) != NC_NOERR ||
      nc_inq_var(id, variable, nullptr, nullptr, &dimensions, dimensionIds, nullptr) != NC_NOERR ||
      dimensions != 1 || dimensionIds[0] != dimension) {
    return false;
  }
  std::size_t length = 0;
  if (nc_inq_dimlen(id, dimension, &length) != NC_NOERR) return false;
  values.assign(length, 0.0);
  return length == 0 || nc_get_var_double(id, variable, values.data()) == NC_NOERR;
}

// Deflating a frame of a few MB takes longer than regridding it, so the hours are
// deflated side by side here (zlib's compress2, as HDF5's deflate filter makes them)
// and written as ready chunks (H5Dwrite_chunk) into the dataset netCDF defined: the
// file is the one netCDF would write, only sooner. Without HDF5, or when the
// dataset is not as defined here, netCDF writes every hour itself.
#ifdef RUNOFF_HAVE_HDF5
bool OpenRainChunks(RainNcWriter& writer, const std::string& path, std::string& why) {
  // An empty file has no chunks to write, so it stays open through netCDF.
  if (writer.rows == 0 || writer.columns == 0 || writer.hours == 0) return true;
  // netCDF has to finish its definitions and coordinates and let go of the file before HDF5 opens
  // it for writing. Afterwards id is -1 unless the fallback below opens the file again.
  if (!Ok(nc_close(writer.id), why)) return false;
  writer.id = -1;
  // Stops HDF5 from printing its error stack by itself; failures are recognised here by the
  // negative results.
  H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
  const hid_t file = H5Fopen(path.c_str(), H5F_ACC_RDWR, H5P_DEFAULT);
  const hid_t rain = file < 0 ? -1 : H5Dopen2(file, kRainNcVariable, H5P_DEFAULT);
  bool asDefined = rain >= 0;
  if (asDefined) {
    const hid_t type = H5Dget_type(rain);
    const hid_t creation = H5Dget_create_plist(rain);
    unsigned flags = 0, values[8];
    std::size_t valueCount = 8;
    // A ready chunk bypasses HDF5's type conversion and filters, so its bytes must already be what
    // the dataset expects: little-endian 32-bit floats that are also this machine's own format,
    // with deflate as the only filter. On a big-endian machine the second test fails and netCDF
    // takes over.
    asDefined = H5Tequal(type, H5T_IEEE_F32LE) > 0 && H5Tequal(type, H5T_NATIVE_FLOAT) > 0 &&
                H5Pget_nfilters(creation) == 1 &&
                H5Pget_filter2(creation, 0, &flags, &valueCount, values, 0, nullptr, nullptr) == H5Z_FILTER_DEFLATE;
    H5Tclose(type);
    H5Pclose(creation);
  }
  if (!asDefined) {
    // HDF5 must give up both handles before netCDF opens the file again. hdf5Rain keeps its -1, by
    // which AppendRainNcHours chooses the netCDF path.
    if (rain >= 0) H5Dclose(rain);
    if (file >= 0) H5Fclose(file);
    // netCDF then writes the hours itself.
    return Ok(nc_open(path.c_str(), NC_WRITE, &writer.id), why);
  }
  writer.hdf5File = file;
  writer.hdf5Rain = rain;
  return true;
}

bool AppendRainChunks(RainNcWriter& writer, const float* northFirst, int count, std::string& why) {
  const std::size_t frame = std::size_t(writer.rows) * std::size_t(writer.columns);
  const uLong bytes = uLong(frame * sizeof(float));
  std::vector<std::vector<Bytef>> chunks(static_cast<std::size_t>(count));
  std::vector<int> status(static_cast<std::size_t>(count), Z_OK);
  // Each call touches only chunk and status number k, and both vectors have their full size
  // beforehand, so the threads need no lock.
  auto deflate = [&](int k) {
    std::vector<Bytef>& chunk = chunks[std::size_t(k)];
    // compressBound gives the largest size the result can have; compress2 replaces it with the
    // size used. The buffer is then cut to that, because its size is passed on as the chunk's
    // length.
    uLongf size = compressBound(bytes);
    chunk.resize(size);
    status[std::size_t(k)] = compress2(chunk.data(), &size,
                                       reinterpret_cast<const Bytef*>(northFirst + frame * std::size_t(k)), bytes, 1);
    chunk.resize(size);
  };
  {
    // The jthreads join when this scope ends, so every chunk is complete before the writing loop
    // starts. With a count of 3, hours 1 and 2 get a thread each and hour 0 runs on the calling
    // one.
    std::vector<std::jthread> workers;
    for (int k = 1; k < count; ++k) workers.emplace_back(deflate, k);
    deflate(0);
  }
  for (int k = 0; k < count; ++k) {
    if (status[std::size_t(k)] != Z_OK) {
      why = "zlib cannot deflate an hour";
      return false;
    }
    // The offset is in elements and must be a chunk's corner: with one hour per chunk, hour 5
    // starts at {5, 0, 0}. The filter mask 0 passed below says that no filter was skipped.
    const hsize_t offset[3] = {hsize_t(writer.hoursWritten), 0, 0};
    if (H5Dwrite_chunk(hid_t(writer.hdf5Rain), H5P_DEFAULT, 0, offset, chunks[std::size_t(k)].size(),
                       chunks[std::size_t(k)].data()) < 0) {
      why = "HDF5 cannot write an hour";
      return false;
    }
    // Counted one by one, so after a failure hoursWritten still tells how many hours were stored.
    ++writer.hoursWritten;
  }
  return true;
}

bool CloseRainChunks(RainNcWriter& writer, std::string& why) {
  // HDF5 does not hold the file, either because netCDF kept it or because it was closed before.
  if (writer.hdf5File < 0) return true;
  const bool ok = H5Dclose(hid_t(writer.hdf5Rain)) >= 0 && H5Fclose(hid_t(writer.hdf5File)) >= 0;
  // Reset even when closing failed, so a second call does not use the old ids.
  writer.hdf5Rain = writer.hdf5File = -1;
  if (!ok && why.empty()) why = "HDF5 cannot close the file";
  return ok;
}
#else
// Succeeds without setting hdf5Rain, so the appends go through netCDF and the stub of
// AppendRainChunks is not reached.
bool OpenRainChunks(RainNcWriter&, const std::string&, std::string&) { return true; }
bool AppendRainChunks(RainNcWriter&, const float*, int, std::string&) { return false; }
bool CloseRainChunks(RainNcWriter&, std::string&) { return true; }
#endif

}  // namespace

bool RainNcBuilt() { return true; }

// The && chains stop at the first failure, so no later call uses an id that was not defined. After
// a failure past nc_create the writer may still hold the open file, which CloseRainNc releases.
bool CreateRainNc(RainNcWriter& writer, const std::string& path, const RainNcGrid& grid, int hours,
                  const CivilDate& firstDay, const std::string& history, std::string& why) {
  why.clear();
  writer = RainNcWriter{};
  writer.columns = grid.columns;
  writer.rows = grid.rows;
  writer.hours = hours;
  int& id = writer.id;
  if (!Ok(nc_create(path.c_str(), NC_NETCDF4 | NC_CLOBBER, &id), why)) {
    id = -1;
    return false;
  }
  int time = -1, bounds = -1, lat = -1, lon = -1;
  int timeVariable = -1, boundsVariable = -1, latVariable = -1, lonVariable = -1;
  // netCDF takes a length of 0 as an unlimited dimension, so a rain without hours or points still
  // gets valid dimensions that hold nothing.
  bool ok = Ok(nc_def_dim(id, "time", std::size_t(hours), &time), why) &&
            Ok(nc_def_dim(id, "nv", 2, &bounds), why) &&
            Ok(nc_def_dim(id, "lat", std::size_t(grid.rows), &lat), why) &&
            Ok(nc_def_dim(id, "lon", std::size_t(grid.columns), &lon), why);
  const int timeBounds[2] = {time, bounds};
  const int frame[3] = {time, lat, lon};
  ok = ok && Ok(nc_def_var(id, "time", NC_DOUBLE, 1, &time, &timeVariable), why) &&
       Ok(nc_def_var(id, "time_bnds", NC_DOUBLE, 2, timeBounds, &boundsVariable), why) &&
       Ok(nc_def_var(id, "lat", NC_DOUBLE, 1, &lat, &latVariable), why) &&
       Ok(nc_def_var(id, "lon", NC_DOUBLE, 1, &lon, &lonVariable), why) &&
       Ok(nc_def_var(id, kRainNcVariable, NC_FLOAT, 3, frame, &writer.rainVariable), why);
  // The chunk takes its lengths from the grid, so an empty rain keeps netCDF's default storage.
  if (ok && hours > 0 && grid.rows > 0 && grid.columns > 0) {
    // A chunk per hour: the simulator reads the file hour by hour. Deflate at level
    // 1 without shuffling the bytes was the fastest and the smallest on the wet week
    // of bench_rain_formats (shuffled: 20 % slower and 40 % larger; level 4: half as
    // fast again for a file a fifth smaller).
    const std::size_t chunk[3] = {1, std::size_t(grid.rows), std::size_t(grid.columns)};
    ok = Ok(nc_def_var_chunking(id, writer.rainVariable, NC_CHUNKED, chunk), why) &&
         Ok(nc_def_var_deflate(id, writer.rainVariable, 0, 1, 1), why);
  }
  const int rain = writer.rainVariable;
  ok = ok && PutText(id, NC_GLOBAL, "Conventions", "CF-1.8", why) &&
       PutText(id, NC_GLOBAL, "title", "Hourly rain of a run folder", why) &&
       PutText(id, NC_GLOBAL, "history", history, why) &&
       PutText(id, timeVariable, "standard_name", "time", why) &&
       PutText(id, timeVariable, "units", "hours since " + FormatDate(firstDay) + " 00:00:00", why) &&
       PutText(id, timeVariable, "calendar", "standard", why) &&
       PutText(id, timeVariable, "axis", "T", why) &&
       PutText(id, timeVariable, "bounds", "time_bnds", why) &&
       PutText(id, timeVariable, "comment", "Each value is the end of the hour that time_bnds holds.", why) &&
       PutText(id, latVariable, "standard_name", "latitude", why) &&
       PutText(id, latVariable, "units", "degrees_north", why) &&
       PutText(id, latVariable, "axis", "Y", why) &&
       PutText(id, lonVariable, "standard_name", "longitude", why) &&
       PutText(id, lonVariable, "units", "degrees_east", why) &&
       PutText(id, lonVariable, "axis", "X", why) &&
       PutText(id, rain, "standard_name", "lwe_precipitation_rate", why) &&
       PutText(id, rain, "long_name", "rain of the hour", why) &&
       PutText(id, rain, "units", "mm h-1", why) &&
       PutText(id, rain, "cell_methods", "time: mean", why) &&
       Ok(nc_enddef(id), why);
  if (!ok) return false;
  std::vector<double> values(std::size_t(grid.columns));
  for (int i = 0; i < grid.columns; ++i) values[std::size_t(i)] = grid.southWestLongitude + i * grid.cellSizeX;
  ok = grid.columns == 0 || Ok(nc_put_var_double(id, lonVariable, values.data()), why);
  values.assign(std::size_t(grid.rows), 0.0);
  // Row 0 is the northernmost: 3 rows from 35 at a spacing of 0.5 give 36, 35.5 and 35.
  for (int r = 0; r < grid.rows; ++r) {
    values[std::size_t(r)] = grid.southWestLatitude + (grid.rows - 1 - r) * grid.cellSizeY;
  }
  ok = ok && (grid.rows == 0 || Ok(nc_put_var_double(id, latVariable, values.data()), why));
  // The hours are known: their ends and bounds go in now.
  std::vector<double> ends(static_cast<std::size_t>(hours)), spans(2 * static_cast<std::size_t>(hours));
  // Hour k lies between k and k + 1 and is stamped with its end: two hours give the stamps 1, 2
  // and the bounds 0, 1, 1, 2.
  for (int k = 0; k < hours; ++k) {
    ends[std::size_t(k)] = k + 1;
    spans[2 * std::size_t(k)] = k;
    spans[2 * std::size_t(k) + 1] = k + 1;
  }
  ok = ok && (hours == 0 || (Ok(nc_put_var_double(id, timeVariable, ends.data()), why) &&
                             Ok(nc_put_var_double(id, boundsVariable, spans.data()), why)));
  // This has to come last, since it may take the file away from netCDF and the nc_ calls above
  // need writer.id.
  return ok && OpenRainChunks(writer, path, why);
}

bool AppendRainNcHour(RainNcWriter& writer, const float* northFirst, std::string& why) {
  return AppendRainNcHours(writer, northFirst, 1, why);
}

bool AppendRainNcHours(RainNcWriter& writer, const float* northFirst, int count, std::string& why) {
  why.clear();
  const std::size_t frame = std::size_t(writer.rows) * std::size_t(writer.columns);
  // Without points there is nothing to store and the hours are only counted; a negative count
  // changes nothing.
  if (count <= 0 || frame == 0) {
    writer.hoursWritten += std::max(count, 0);
    return true;
  }
  // Set only when OpenRainChunks handed the file to HDF5; writer.id is then -1 and of no use to
  // the loop below.
  if (writer.hdf5Rain >= 0) return AppendRainChunks(writer, northFirst, count, why);
  for (int k = 0; k < count; ++k) {
    const std::size_t start[3] = {std::size_t(writer.hoursWritten), 0, 0};
    const std::size_t counts[3] = {1, std::size_t(writer.rows), std::size_t(writer.columns)};
    if (!Ok(nc_put_vara_float(writer.id, writer.rainVariable, start, counts, northFirst + frame * std::size_t(k)),
            why)) {
      return false;
    }
    ++writer.hoursWritten;
  }
  return true;
}

bool CloseRainNc(RainNcWriter& writer, std::string& why) {
  why.clear();
  bool ok = CloseRainChunks(writer, why);
  if (writer.id >= 0) {
    // nc_close stands before ok so that it runs even if the HDF5 part failed; Ok keeps the earlier
    // message.
    ok = Ok(nc_close(writer.id), why) && ok;
    writer.id = -1;
  }
  return ok;
}

// Checks go from layout to unit to coordinates to time, and the first that fails sets the problem.
// On success problem is left as it was.
std::shared_ptr<RainNcFile> OpenRainNc(const std::string& path, std::string& problem) {
  auto file = std::make_shared<RainNcFile>();
  file->path = path;
  int& id = file->id;
  if (nc_open(path.c_str(), NC_NOWRITE, &id) != NC_NOERR) {
    id = -1;
    problem = path + " cannot be read as NetCDF.";
    return nullptr;
  }
  int dimensions = 0, dimensionIds[NC_MAX_VAR_DIMS];
  nc_type type = NC_NAT;
  if (nc_inq_varid(id, kRainNcVariable, &file->rain) != NC_NOERR ||
      nc_inq_var(id, file->rain, nullptr, &type, &dimensions, dimensionIds, nullptr) != NC_NOERR ||
      dimensions != 3) {
    problem = path + " holds no variable rain(time, lat, lon).";
    return nullptr;
  }
  int time = -1, lat = -1, lon = -1;
  // Dimensions are compared by id, so the right names in another order are refused: the reads
  // below address rain as hour, row, column.
  if (nc_inq_dimid(id, "time", &time) != NC_NOERR || nc_inq_dimid(id, "lat", &lat) != NC_NOERR ||
      nc_inq_dimid(id, "lon", &lon) != NC_NOERR || dimensionIds[0] != time || dimensionIds[1] != lat ||
      dimensionIds[2] != lon) {
    problem = path + ": rain must lie over the dimensions (time, lat, lon), in that order.";
    return nullptr;
  }
  const std::string units = TextAttribute(id, file->rain, "units");
  // Three spellings of one unit. Values are passed on unconverted, so any other unit has to be
  // refused.
  if (units != "mm h-1" && units != "mm/h" && units != "mm hr-1") {
    problem = path + ": rain must be in mm h-1, not \"" + units + "\".";
    return nullptr;
  }
  std::vector<double> stamps;
  if (!ReadCoordinate(id, "lon", lon, file->longitudes) || !ReadCoordinate(id, "lat", lat, file->latitudes) ||
      !ReadCoordinate(id, "time", time, stamps)) {
    problem = path + ": the coordinates time, lat and lon must be variables over their own dimension.";
    return nullptr;
  }
  file->columns = int(file->longitudes.size());
  file->rows = int(file->latitudes.size());
  file->hours = int(stamps.size());
  // The first two latitudes decide the direction, and a single row counts as north first. Whether
  // the others follow evenly is left to RainNcMismatch.
  file->southFirst = file->rows > 1 && file->latitudes[0] < file->latitudes[1];
  int timeVariable = -1;
  nc_inq_varid(id, "time", &timeVariable);
  bool hourly = HoursSinceDay(TextAttribute(id, timeVariable, "units"), file->firstDay);
  // Whole numbers of this size are exact in a double, so == is enough. Stamps 1, 2, 4 fail at k =
  // 2, where 3 is expected; this lets ReadRainNcHour derive the date from the index alone.
  for (std::size_t k = 0; k < stamps.size() && hourly; ++k) hourly = stamps[k] == double(k + 1);
  if (!hourly) {
    problem = path + ": time must count the hours from 00 UTC of the first day (\"hours since "
                     "YYYY-MM-DD 00:00:00\", 1, 2, ... at the end of each hour).";
    return nullptr;
  }
  // Every chunk is read once: HDF5 then inflates it straight into the caller's
  // block instead of keeping a copy in its cache.
  nc_set_var_chunk_cache(id, file->rain, 0, 1, 0.75f);
  if (file->southFirst) file->frame.resize(std::size_t(file->rows) * std::size_t(file->columns));
  return file;
}

bool ReadRainNcHour(RainNcFile& file, int rows, int columns, float* northFirst, CivilDate& date, int& hour) {
  if (file.next >= file.hours) return false;
  // Advanced before the checks below, so a failed hour is used up and the next call goes on with
  // the one after it. Date and hour are set even if the values then fail.
  const int k = file.next++;
  // Index 24 is hour 1 of the second day.
  date = AddDays(file.firstDay, k / 24);
  hour = k % 24 + 1;
  // A size of 0 x 0 steps over the hour for its date alone, whatever the file's own size, and
  // leaves northFirst untouched.
  if (rows == 0 && columns == 0) return true;
  if (rows != file.rows || columns != file.columns) return false;
  const std::size_t start[3] = {std::size_t(k), 0, 0};
  const std::size_t count[3] = {1, std::size_t(rows), std::size_t(columns)};
  // A north-first file is read straight into the caller's block; a south-first one goes through
  // frame and is turned below.
  float* target = file.southFirst ? file.frame.data() : northFirst;
  if (nc_get_vara_float(file.id, file.rain, start, count, target) != NC_NOERR) return false;
  if (file.southFirst) {
    for (int r = 0; r < rows; ++r) {
      // With 3 rows, output row 0 comes from file row 2 and row 2 from file row 0.
      const float* from = file.frame.data() + std::size_t(rows - 1 - r) * std::size_t(columns);
      std::copy(from, from + columns, northFirst + std::size_t(r) * std::size_t(columns));
    }
  }
  const std::size_t values = std::size_t(rows) * std::size_t(columns);
  // By now the frame is in northFirst, so the caller's block is overwritten even when this gives
  // false.
  for (std::size_t i = 0; i < values; ++i) {
    if (!std::isfinite(northFirst[i])) return false;
  }
  return true;
}

std::string RainNcMismatch(const RainNcFile& file, const RainNcGrid& grid, int hours) {
  const std::string size = std::to_string(file.columns) + " x " + std::to_string(file.rows);
  // Compared first, because the loops below match the file's points with the grid's one for one.
  if (file.columns != grid.columns || file.rows != grid.rows) {
    return file.path + " holds " + size + " points, the rain grid of param-event.dat " +
           std::to_string(grid.columns) + " x " + std::to_string(grid.rows) + ".";
  }
  bool same = true;
  for (int i = 0; i < file.columns && same; ++i) {
    same = SameCoordinate(file.longitudes[std::size_t(i)], grid.southWestLongitude + i * grid.cellSizeX,
                          grid.cellSizeX);
  }
  for (int r = 0; r < file.rows && same; ++r) {
    // Steps north of the south-west point: in a north-first file of 3 rows, row 0 is 2 steps up.
    const int fromSouth = file.southFirst ? r : file.rows - 1 - r;
    same = SameCoordinate(file.latitudes[std::size_t(r)],
                          grid.southWestLatitude + fromSouth * grid.cellSizeY, grid.cellSizeY);
  }
  // A grid without points has no south-west point to name, so only its hours are compared.
  if (!same && file.columns > 0 && file.rows > 0) {
    const double west = file.longitudes.front();
    const double south = file.southFirst ? file.latitudes.front() : file.latitudes.back();
    // The mean spacing over the whole width: 5 columns from 10 to 12 are 2 / 4 = 0.5 apart. A
    // single column has no spacing and gives 0 instead of dividing by zero.
    const double dx = file.columns > 1 ? (file.longitudes.back() - west) / (file.columns - 1) : 0.0;
    const double dy = file.rows > 1 ? std::fabs(file.latitudes.back() - file.latitudes.front()) / (file.rows - 1)
                                    : 0.0;
    return file.path + " lies on another grid than param-event.dat: its south-west point at " + Degrees(west) +
           ", " + Degrees(south) + " and " + Degrees(dx) + " x " + Degrees(dy) +
           " degrees apart, param-event.dat's at " + Degrees(grid.southWestLongitude) + ", " +
           Degrees(grid.southWestLatitude) + " and " + Degrees(grid.cellSizeX) + " x " +
           Degrees(grid.cellSizeY) + ".";
  }
  if (file.hours != hours) {
    return file.path + " holds " + std::to_string(file.hours) + " hours, the " + std::to_string(hours / 24) +
           " days of param-event.dat " + std::to_string(hours) + ".";
  }
  return {};
}

#endif

}  // namespace runoff
