// An open NetCDF file that closes itself, so that a stop while it is open (or a
// failed call on the way) leaves no file open behind it.
#pragma once

namespace runoff {

struct NetcdfHandle {
  int id = -1;  // the library's id; -1 while nothing is open

  NetcdfHandle() = default;
  NetcdfHandle(const NetcdfHandle&) = delete;
  NetcdfHandle& operator=(const NetcdfHandle&) = delete;
  ~NetcdfHandle();
};

}  // namespace runoff
