// The potential evapotranspiration of a run, "input/pet.nc": CF-NetCDF 4 with one
// data variable, pet (time, lat, lon), float, in mm h-1: the mean rate of each UTC
// hour of the run, on a regular latitude/longitude grid (the rain grid of the run
// when it has rain).
//
//   lat (lat)         double, degrees_north, cell centres from north to south
//   lon (lon)         double, degrees_east, cell centres from west to east
//   time (time)       int, "hours since 1970-01-01 00:00:00", the END of each hour
//   time_bnds (time, nv)  int, the start and the end of each hour
//   pet (time, lat, lon)  float, mm h-1, chunked one hour at a time
//
// The file is written hour by hour under a temporary name and takes its final name
// only when every hour is in it, so a run that stops leaves no pet.nc behind.
#pragma once

#include <string>

#include "rain_file.h"
#include "rain_time.h"

namespace runoff {

inline constexpr const char* kPetFile = "input/pet.nc";

struct PetFileDescription {
  RainStack grid;          // columns, rows, edges and spacing (values and hours unused)
  UtcSeconds start = 0;    // the run's first hour, a UTC midnight
  std::string method;      // "product" or "hargreaves", for the file's attributes
  std::string source;      // the files read, for the history attribute
};

struct PetFileWriter {
  std::string path;
  std::string partialPath;
  int ncid = -1;
  int petVariable = -1, timeVariable = -1, boundsVariable = -1;
  int columns = 0, rows = 0;
  UtcSeconds start = 0;
  long hours = 0;  // written so far
  PetFileWriter() = default;
  PetFileWriter(const PetFileWriter&) = delete;
  PetFileWriter& operator=(const PetFileWriter&) = delete;
  ~PetFileWriter();  // a file not finished is closed and removed
};

// Creates path's temporary file with its grid; stops naming path when it cannot.
void StartPetFile(PetFileWriter& writer, const std::string& path, const PetFileDescription& description);
// Appends the next hour: rows x columns values in mm h-1, rows from the north.
void WritePetHour(PetFileWriter& writer, const float* northFirst);
// Closes the file and gives it its final name.
void FinishPetFile(PetFileWriter& writer);

}  // namespace runoff
