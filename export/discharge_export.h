// discharge_export: the results of a finished run for GIS and analysis tools, in
// the output folder (RUN_FOLDER/output unless one is given):
//   discharge.nc                 CF-1.8 NetCDF-4 of the three result files
//   discharge_peak.tif           COG of each cell's largest hourly discharge
//   discharge_peak_hour.tif      COG of the hour at which it first occurs
//   dischargeHourly.vrt, dischargeDaily.vrt, dischargeHourlyMaxInDay.vrt
//                                virtual rasters over the raw result files
// Everything is checked before anything is written, each file is written under a
// temporary name in the output folder and all are renamed into place at the end, so
// a failed export leaves no partial file under a final name (and earlier exports
// stand until the new one is complete). The hourly file is streamed once, a time
// chunk at a time, for the NetCDF and the peaks together.
#pragma once

#include <string>
#include <vector>

#include "export_command_line.h"

namespace runoff {

inline constexpr const char* kNetcdfFile = "discharge.nc";
inline constexpr const char* kPeakFile = "discharge_peak.tif";
inline constexpr const char* kPeakHourFile = "discharge_peak_hour.tif";
// The VRT beside each raw file: its name with ".vrt" for ".bin".
std::string VrtFileName(const char* resultFileName);

// Runs the export; gives the paths written, in the order above. Stops (a RunStop)
// with a message naming the file at fault.
std::vector<std::string> ExportDischarge(const ExportOptions& options);

}  // namespace runoff
