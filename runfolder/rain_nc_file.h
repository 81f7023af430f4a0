// The run folder's rain as CF-NetCDF 4, "input/rain.nc": the same hours and values
// as rain.dat, in binary. A variable rain(time, lat, lon) of float mm h-1 holds one
// frame per hour, chunked by hour and deflated; lat runs from north to south (the
// rows of a rain.dat block), lon from west to east; time counts the hours from 00 UTC
// of the first day ("hours since YYYY-MM-DD 00:00:00"), each value the end of its
// hour, with time_bnds.
//
// The values are the floats the simulator would have read from the rain.dat of the
// same rain: the preparation writes the very floats it prints in rain.dat as their
// shortest text, which formatted extraction reads back bit for bit. A value that is
// not finite cannot be read from rain.dat ("inf", "nan" fail), so reading one from
// rain.nc fails the same way.
//
// Built with the netCDF C library (RUNOFF_HAVE_NETCDF); without it, opening gives the
// problem and writing fails with it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "civil_date.h"

namespace runoff {

inline constexpr const char* kRainNcVariable = "rain";

// A rain grid as param-event.dat gives it (values 5 to 10): the centre of the
// south-west point and the spacing, degrees.
struct RainNcGrid {
  int columns = 0;
  int rows = 0;
  double cellSizeX = 0.0;
  double cellSizeY = 0.0;
  double southWestLongitude = 0.0;
  double southWestLatitude = 0.0;
};

bool RainNcBuilt();

// Writing: create, one hour after the other, close. Each gives false and why on a
// failure; the file is then incomplete and the caller removes it.
struct RainNcWriter {
  int id = -1;
  int rainVariable = -1;
  int columns = 0, rows = 0, hours = 0;
  int hoursWritten = 0;
  // With HDF5 the hours go in as chunks deflated here, several side by side: the
  // file is then open through HDF5 (file and dataset ids), no longer netCDF.
  std::int64_t hdf5File = -1;
  std::int64_t hdf5Rain = -1;
};
bool CreateRainNc(RainNcWriter& writer, const std::string& path, const RainNcGrid& grid, int hours,
                  const CivilDate& firstDay, const std::string& history, std::string& why);
// One hour: rows x columns values, the rows from north to south.
bool AppendRainNcHour(RainNcWriter& writer, const float* northFirst, std::string& why);
// count hours, one frame after the other, deflated on up to count threads.
bool AppendRainNcHours(RainNcWriter& writer, const float* northFirst, int count, std::string& why);
bool CloseRainNc(RainNcWriter& writer, std::string& why);

// Reading hour after hour, as rain_blocks.h reads rain.dat.
struct RainNcFile;
// The open file, or null and the problem (the file names no rain of this layout).
std::shared_ptr<RainNcFile> OpenRainNc(const std::string& path, std::string& problem);
// The next hour's values, rows from north to south, and its date and hour (1 to 24).
// False when the hours are used up, the size differs from the file's, a value is not
// finite or the read fails.
bool ReadRainNcHour(RainNcFile& file, int rows, int columns, float* northFirst, CivilDate& date,
                    int& hour);
// What keeps the file from being the rain of that grid and that many hours, naming
// what differs; empty when it is.
std::string RainNcMismatch(const RainNcFile& file, const RainNcGrid& grid, int hours);

}  // namespace runoff
