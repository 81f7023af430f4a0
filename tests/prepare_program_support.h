// Helpers for the tests of the preparation programs: small GeoTIFF inputs written
// through GDAL, and the rasters and words they produce read back.
#pragma once

#include <string>
#include <vector>

#include "test_support.h"

namespace runoff {

struct TiffLayout {
  int rows = 0;
  int columns = 0;
  int bands = 1;
  double transform[6] = {6.0, 1.0 / 120, 0.0, 50.0, 0.0, -1.0 / 120};
  int epsg = 4326;          // 0: no coordinate system
  bool int16 = false;       // Int16 instead of Float32
  bool hasNoData = false;
  double noData = 0.0;
};

// values: bands x rows x columns, each band north row first.
void WriteTiff(const std::string& path, const TiffLayout& layout, const std::vector<float>& values);

std::vector<std::int32_t> ReadInt32File(const std::string& path);
std::vector<std::string> ReadWords(const std::string& path);

}  // namespace runoff
