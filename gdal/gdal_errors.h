// GDAL reports failures through its error handler, on the console unless told
// otherwise. The programs keep its messages off the console and put its last
// message into their own stops; every module that calls GDAL (the preparation,
// the rain products, the exports) takes both from here.
#pragma once

#include <string>

namespace runoff {

// Registers GDAL's drivers and silences its console messages for the rest of the
// process (the entries of the preparation programs).
void StartRasterLibrary();

// Silences GDAL's console messages for its lifetime (and registers the drivers).
struct QuietGdal {
  QuietGdal();
  ~QuietGdal();
  QuietGdal(const QuietGdal&) = delete;
  QuietGdal& operator=(const QuietGdal&) = delete;
};

// What a file that GDAL cannot read as a raster is, when GDAL said nothing.
inline constexpr const char* kNotAGdalRaster = "not a raster that GDAL can read";

// GDAL's last message, or otherwise when it left none.
std::string LastGdalMessage(const std::string& otherwise);

// "path: what: GDAL's last message." for a stop ("path: what." when it left none).
[[noreturn]] void StopWithGdalError(const std::string& path, const std::string& what);

}  // namespace runoff
