/*
 * Closes ids from 0 up and ignores the status of closing.
 */
#include "netcdf_handle.h"

#include <netcdf.h>

namespace runoff {

NetcdfHandle::~NetcdfHandle() {
  if (id >= 0) nc_close(id);
}

}  // namespace runoff
