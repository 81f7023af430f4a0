/*
 * Writes the hourly evapotranspiration to a NetCDF file under a temporary name and renames it once
 * complete. The calls must come in the order StartPetFile, WritePetHour once for each hour in time
 * order, FinishPetFile. They share the PetFileWriter, whose ncid is 0 or more exactly while a file
 * is open and still has to be cleaned up by the destructor.
 */
#include "pet_file.h"

#include <cstdio>
#include <filesystem>
#include <netcdf.h>
#include <vector>

#include "netcdf_attributes.h"
#include "stop.h"

namespace runoff {

namespace {

// Messages name the final path, which the user knows, not the temporary one.
void Check(int status, const PetFileWriter& writer) {
  if (status != NC_NOERR) Stop("Cannot write " + writer.path + ": " + nc_strerror(status));
}

void PutText(PetFileWriter& writer, int variable, const char* name, const std::string& text) {
  Check(PutTextAttribute(writer.ncid, variable, name, text), writer);
}

}  // namespace

// Before StartPetFile and after FinishPetFile ncid is -1, so a finished file is never touched
// here.
PetFileWriter::~PetFileWriter() {
  if (ncid >= 0) {
    nc_close(ncid);
    std::remove(partialPath.c_str());
  }
}

void StartPetFile(PetFileWriter& writer, const std::string& path, const PetFileDescription& description) {
  const RainStack& grid = description.grid;
  writer.path = path;
  writer.partialPath = path + ".partial";
  writer.columns = grid.columns;
  writer.rows = grid.rows;
  writer.start = description.start;
  writer.hours = 0;
  std::error_code error;
  // The error is not looked at: if the folder is really missing, nc_create fails next and reports
  // it.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
  int ncid = -1;
  // NC_CLOBBER replaces a temporary file left by an earlier run.
  Check(nc_create(writer.partialPath.c_str(), NC_CLOBBER | NC_NETCDF4, &ncid), writer);
  // Set only after the creation succeeded, so the destructor has no invalid id to close.
  writer.ncid = ncid;
  int timeDim = -1, boundsDim = -1, latDim = -1, lonDim = -1;
  // Unlimited, so the time axis grows with each hour written.
  Check(nc_def_dim(ncid, "time", NC_UNLIMITED, &timeDim), writer);
  Check(nc_def_dim(ncid, "nv", 2, &boundsDim), writer);
  Check(nc_def_dim(ncid, "lat", static_cast<std::size_t>(grid.rows), &latDim), writer);
  Check(nc_def_dim(ncid, "lon", static_cast<std::size_t>(grid.columns), &lonDim), writer);
  int lat = -1, lon = -1;
  Check(nc_def_var(ncid, "lat", NC_DOUBLE, 1, &latDim, &lat), writer);
  PutText(writer, lat, "standard_name", "latitude");
  PutText(writer, lat, "units", "degrees_north");
  PutText(writer, lat, "axis", "Y");
  Check(nc_def_var(ncid, "lon", NC_DOUBLE, 1, &lonDim, &lon), writer);
  PutText(writer, lon, "standard_name", "longitude");
  PutText(writer, lon, "units", "degrees_east");
  PutText(writer, lon, "axis", "X");
  Check(nc_def_var(ncid, "time", NC_INT, 1, &timeDim, &writer.timeVariable), writer);
  PutText(writer, writer.timeVariable, "standard_name", "time");
  // The stored hours are writer.start divided by the seconds of an hour, so this epoch must stay
  // the one UtcSeconds counts from.
  PutText(writer, writer.timeVariable, "units", "hours since 1970-01-01 00:00:00");
  PutText(writer, writer.timeVariable, "calendar", "standard");
  PutText(writer, writer.timeVariable, "axis", "T");
  PutText(writer, writer.timeVariable, "bounds", "time_bnds");
  const int boundsDims[2] = {timeDim, boundsDim};
  Check(nc_def_var(ncid, "time_bnds", NC_INT, 2, boundsDims, &writer.boundsVariable), writer);
  const int petDims[3] = {timeDim, latDim, lonDim};
  Check(nc_def_var(ncid, "pet", NC_FLOAT, 3, petDims, &writer.petVariable), writer);
  // One chunk is one hour of the whole grid, so each WritePetHour fills a chunk completely and no
  // compressed chunk is opened again.
  const std::size_t chunks[3] = {1, static_cast<std::size_t>(grid.rows), static_cast<std::size_t>(grid.columns)};
  Check(nc_def_var_chunking(ncid, writer.petVariable, NC_CHUNKED, chunks), writer);
  Check(nc_def_var_deflate(ncid, writer.petVariable, 1, 1, 1), writer);
  PutText(writer, writer.petVariable, "long_name", "potential evapotranspiration");
  PutText(writer, writer.petVariable, "units", "mm h-1");
  PutText(writer, writer.petVariable, "cell_methods", "time: mean");
  PutText(writer, writer.petVariable, "method", description.method);
  PutText(writer, NC_GLOBAL, "Conventions", "CF-1.8");
  PutText(writer, NC_GLOBAL, "title", "hourly potential evapotranspiration of a run");
  PutText(writer, NC_GLOBAL, "source", description.source);
  Check(nc_enddef(ncid), writer);
  std::vector<double> values(static_cast<std::size_t>(grid.rows));
  // Cell centres lie half a cell inside the edge: a northern edge of 50 and a spacing of 0.1 give
  // 49.95, 49.85 and so on.
  for (int r = 0; r < grid.rows; ++r) values[r] = grid.northLatitude - (r + 0.5) * grid.cellSizeY;
  Check(nc_put_var_double(ncid, lat, values.data()), writer);
  values.resize(static_cast<std::size_t>(grid.columns));
  for (int c = 0; c < grid.columns; ++c) values[c] = grid.westLongitude + (c + 0.5) * grid.cellSizeX;
  Check(nc_put_var_double(ncid, lon, values.data()), writer);
}

void WritePetHour(PetFileWriter& writer, const float* northFirst) {
  const std::size_t hour = static_cast<std::size_t>(writer.hours);
  // For a start of 86400 s and 5 hours written this is 24 + 5 = 29: the bounds are 29 and 30, and
  // the time stamp is the end, 30.
  const int startHours = static_cast<int>(writer.start / kSecondsPerHour) + static_cast<int>(writer.hours);
  const int bounds[2] = {startHours, startHours + 1};
  const std::size_t boundsStart[2] = {hour, 0}, boundsCount[2] = {1, 2};
  Check(nc_put_var1_int(writer.ncid, writer.timeVariable, &hour, &bounds[1]), writer);
  Check(nc_put_vara_int(writer.ncid, writer.boundsVariable, boundsStart, boundsCount, bounds), writer);
  const std::size_t start[3] = {hour, 0, 0};
  const std::size_t count[3] = {1, static_cast<std::size_t>(writer.rows), static_cast<std::size_t>(writer.columns)};
  Check(nc_put_vara_float(writer.ncid, writer.petVariable, start, count, northFirst), writer);
  // Counted after all three writes, as it is the record index of the next hour.
  ++writer.hours;
}

void FinishPetFile(PetFileWriter& writer) {
  const int ncid = writer.ncid;
  // Cleared before closing, so the destructor cannot close the file twice; the failure branches
  // below therefore remove the temporary file themselves.
  writer.ncid = -1;
  // Buffered data may reach the disk only now, so a full disk can first show in this status.
  if (const int status = nc_close(ncid); status != NC_NOERR) {
    std::remove(writer.partialPath.c_str());
    Stop("Cannot write " + writer.path + ": " + nc_strerror(status));
  }
  std::error_code error;
  // The temporary file lies in the same folder, so this is a plain rename that replaces an older
  // pet.nc.
  std::filesystem::rename(writer.partialPath, writer.path, error);
  if (error) {
    std::remove(writer.partialPath.c_str());
    Stop("Cannot write " + writer.path + ": " + error.message());
  }
}

}  // namespace runoff
