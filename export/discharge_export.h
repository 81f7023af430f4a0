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
#include "finished_run.h"

namespace runoff {

inline constexpr const char* kNetcdfFile = "discharge.nc";
inline constexpr const char* kPeakFile = "discharge_peak.tif";
inline constexpr const char* kPeakHourFile = "discharge_peak_hour.tif";
// The VRT beside each raw file: its name with ".vrt" for ".bin".
std::string VrtFileName(const char* resultFileName);

// Runs the export; gives the paths written, in the order above. Stops (a RunStop)
// with a message naming the file at fault.
// The export's files record the run they came from (run_identity.h): the NetCDF in
// its global attribute run_identity, the VRTs and GeoTIFFs in their metadata item
// RUN_IDENTITY, and OUTPUT_FOLDER/discharge_export.run lists them with it.
std::vector<std::string> ExportDischarge(const ExportOptions& options);

// The identity an exported file records ("" when it records none); stops when GDAL
// cannot open it.
std::string RecordedRunIdentity(const std::string& path);
// For a reader of an exported NetCDF or VRT: stops when the file records no run or
// another one than the run folder holds now (a VRT over result files that a new
// simulation has rewritten would read other frames, or zeros past their end).
void CheckExportOfRun(const std::string& path, const FinishedRun& run);

}  // namespace runoff
