#include "run_parameters_text.h"

namespace runoff {

void SetStudyArea(std::vector<std::string>& values, const TerrainGrid& grid) {
  values[0] = std::to_string(grid.columns);
  values[1] = std::to_string(grid.rows);
  values[2] = ShortestText(static_cast<float>(grid.westLongitude));
  values[3] = ShortestText(static_cast<float>(SouthLatitude(grid)));
}

std::vector<std::string> DefaultParameterValues(const TerrainGrid& grid) {
  const double width = grid.columns * grid.cellSize;
  const double height = grid.rows * grid.cellSize;
  std::vector<std::string> values = {
      "", "", "", "",  // study area, set below
      "1", "1", FormatDegrees(width), FormatDegrees(height),
      FormatDegrees(grid.westLongitude + width / 2), FormatDegrees(SouthLatitude(grid) + height / 2),
      "1",                          // days
      "60", "4", "0.6",             // time step, space step, difference weight
      "0.4", "0.01", "1", "0.15", "4",  // slope roughness, conductivity, soil, capillary, exponent
      "0.04", "20",                 // channel roughness, channel threshold in cells
      "0.1"};                       // initial runoff height, mm/h
  SetStudyArea(values, grid);
  return values;
}

}  // namespace runoff
