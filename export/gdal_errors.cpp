/*
 * Pushes a quiet GDAL error handler for the guard's lifetime and pops it afterwards, so guards
 * must nest; stops append the last message GDAL has recorded.
 */
#include "gdal_errors.h"

#include <cpl_error.h>
#include <gdal.h>

#include "stop.h"

namespace runoff {

QuietGdal::QuietGdal() {
  GDALAllRegister();
  CPLPushErrorHandler(CPLQuietErrorHandler);
  CPLErrorReset();
}

QuietGdal::~QuietGdal() { CPLPopErrorHandler(); }

void StopWithGdalError(const std::string& path, const std::string& what) {
  std::string message = path + ": " + what;
  const char* detail = CPLGetLastErrorMsg();
  if (detail != nullptr && detail[0] != '\0') message += std::string(": ") + detail;
  Stop(message + ".");
}

}  // namespace runoff
