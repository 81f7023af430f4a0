/*
 * Keeps GDAL's messages off the console and hands its last one to the programs' own stops.
 * StartRasterLibrary leaves its handler in place, while QuietGdal pops the one it pushed.
 */
#include "gdal_errors.h"

#include <cpl_error.h>
#include <gdal.h>

#include "stop.h"

namespace runoff {

void StartRasterLibrary() {
  GDALAllRegister();
  CPLPushErrorHandler(CPLQuietErrorHandler);
}

QuietGdal::QuietGdal() {
  GDALAllRegister();
  CPLPushErrorHandler(CPLQuietErrorHandler);
  // Clears what an earlier call left, so that LastGdalMessage does not blame an old error.
  CPLErrorReset();
}

QuietGdal::~QuietGdal() { CPLPopErrorHandler(); }

std::string LastGdalMessage(const std::string& otherwise) {
  const char* message = CPLGetLastErrorMsg();
  return message != nullptr && message[0] != '\0' ? std::string(message) : otherwise;
}

void StopWithGdalError(const std::string& path, const std::string& what) {
  const std::string detail = LastGdalMessage(std::string());
  Stop(path + ": " + what + (detail.empty() ? std::string() : ": " + detail) + ".");
}

}  // namespace runoff
