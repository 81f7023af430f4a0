// Inside the rain source: the two readers behind OpenRainSource and ReadRainWindow,
// the netCDF C library for NetCDF files and GDAL for everything else (and for the
// geometry of projected NetCDF grids).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "rain_source.h"

class GDALDataset;

namespace runoff {

struct RainFileHandle {
  std::string path;
  int ncid = -1;
  GDALDataset* dataset = nullptr;
  RainFileHandle() = default;
  RainFileHandle(const RainFileHandle&) = delete;
  RainFileHandle& operator=(const RainFileHandle&) = delete;
  ~RainFileHandle();
};

// Nothing when the netCDF library cannot open the file (it is then left to GDAL).
std::optional<RainSource> OpenNetCdfRainSource(const std::string& path,
                                               const RainSourceOptions& options);
RainSource OpenGdalRainSource(const std::string& path, const RainSourceOptions& options);
// ODIM_H5 radar composites, an HDF5 file that the netCDF library has opened as root.
bool IsOdimFile(int root);
RainSource OpenOdimRainSource(const std::string& path, int root, const RainSourceOptions& options);
// The geotransform, coordinate system and bands of a projected NetCDF variable.
void DescribeProjectedNetCdf(RainSource& source);

void OpenNetCdfFile(RainFileHandle& file, const std::string& path);
void OpenGdalFile(RainFileHandle& file, const std::string& name, const std::string& path);
void CloseGdalFile(GDALDataset* dataset);

// Raw values of the window as stored, [y][x]; the caller unpacks them.
void ReadNetCdfWindow(const RainFileHandle& file, const RainSource& source, int step,
                      const RainWindow& window, std::vector<double>& raw);
void ReadGdalWindow(const RainFileHandle& file, const RainSource& source, int step,
                    const RainWindow& window, std::vector<double>& raw);

}  // namespace runoff
