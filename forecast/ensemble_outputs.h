// The files of a forecast (ensemble_command.h names them): the NetCDF of the shares
// and percentile points, each gauge's table and plume, and the map of the chance
// of exceeding one return level as a picture and a cloud-optimised GeoTIFF. Grids
// are in the result files' order (south row first); -9999 is no data.
#pragma once

#include <string>
#include <vector>

#include "civil_date.h"
#include "parameter_file.h"

namespace runoff {

struct ForecastGrids {
  std::vector<int> periods;                  // of the thresholds
  std::vector<std::vector<float>> shares;    // by period: 0 to 1
  std::vector<double> percents;              // 10, 50, 90
  std::vector<std::vector<float>> peaks;     // by percent point: m3/s
};

struct ForecastDescription {
  RunParameters parameters;  // durationDays: the horizon
  CivilDate start;           // the first day of the horizon
  int members = 0;
  std::string warmStart;     // the state file, or empty for a cold start
  std::string thresholds;    // the return levels' file
  std::string history;       // the command line
  std::string runFolder;     // whose basin, rivers and gauges the map shows (empty: none)
};

void WriteForecastNetcdf(const std::string& path, const ForecastDescription& forecast,
                         const ForecastGrids& grids);

// The hour, its end ("YYYY-MM-DD HH:MM") and every member's value, one line per hour
// under the header "hour,end,NAME,...", each value the shortest text that reads
// back as the same float.
void WriteGaugeTable(const std::string& path, const CivilDate& start,
                     const std::vector<std::string>& memberNames, const float* series,
                     std::size_t hours);

// The chance of exceeding the level of period (grid in the result files' order,
// cells left off the map as no data) as a PNG map with a colour bar from 0 to 1
// and as a COG.
void WriteExceedanceMap(const std::string& picturePath, const std::string& cogPath,
                        const ForecastDescription& forecast, const std::vector<float>& share,
                        int period);

}  // namespace runoff
