/*
 * Holds the rules by which parameter values are assigned to cells, converted from soil texture and
 * checked. A parameter is known throughout by its index in kMapParameters, and ParameterMaps keeps
 * its values and the name of its source under that index. SetParameterSource must run before
 * values are written into a map, since it allocates the cells. CheckParameterRanges comes after
 * the maps are filled, because a cell with data that is still unset holds -9999 and would fail.
 * Problems end in Stop with a message naming the source.
 */
#include "parameter_maps.h"

#include <cmath>
#include <cstdio>
#include <map>

#include "stop.h"

namespace runoff {

// The order is part of the contract: kSoilDepth, kCapillaryDepth and the literal indices 2 and 5
// in BuildParameterMaps point into it. It differs from the order of the value numbers.
const MapParameter kMapParameters[kMapParameterCount] = {
    {"slopeManning", 15, "m-1/3 s", "Manning roughness coefficient of slope cells"},
    {"channelManning", 20, "m-1/3 s", "Manning roughness coefficient of channel cells"},
    {"hydraulicConductivity", 16, "m s-1", "hydraulic conductivity of the soil"},
    {"soilDepth", 17, "m", "depth of the capillary and non-capillary soil layers together"},
    {"capillaryDepth", 18, "m", "depth of the capillary soil layer"},
    {"conductivityExponent", 19, "1", "exponent constant of the unsaturated hydraulic conductivity"},
};

int MapParameterIndex(const std::string& name) {
  for (int i = 0; i < kMapParameterCount; ++i) {
    if (name == kMapParameters[i].name) return i;
  }
  return -1;
}

namespace {

constexpr int kSoilDepth = 3, kCapillaryDepth = 4;

}  // namespace

std::string MapFigure(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

std::string MapCellPlace(const TerrainGrid& grid, std::size_t index) {
  const int row = static_cast<int>(index / static_cast<std::size_t>(grid.columns));
  const int column = static_cast<int>(index % static_cast<std::size_t>(grid.columns));
  return "column " + std::to_string(column + 1) + ", row " + std::to_string(grid.rows - row) +
         " (counted from 1 at the west and at the south)";
}

void SetParameterSource(ParameterMaps& maps, int parameter, std::size_t cells, const std::string& source) {
  std::vector<double>& values = maps.values[static_cast<std::size_t>(parameter)];
  // An existing map keeps its values, so a later source replaces them cell by cell, while the
  // source text below always names the latest one.
  if (values.empty()) values.assign(cells, kNoParameterValue);
  maps.sources[static_cast<std::size_t>(parameter)] = source;
}

void ApplyClassTable(const ClassTable& table, const std::string& rasterPath, const TerrainGrid& grid,
                     const std::vector<double>& classes, ParameterMaps& maps) {
  std::map<long long, std::size_t> rows;
  // Maps a class code to its row in table.values. ReadClassTable refuses repeated codes, so no row
  // hides another.
  for (std::size_t r = 0; r < table.classes.size(); ++r) rows[table.classes[r]] = r;
  const std::size_t cells = classes.size();
  for (int parameter : table.parameters) {
    SetParameterSource(maps, parameter, cells, table.path + " by " + rasterPath);
  }
  std::map<double, std::int64_t> missing;
  for (std::size_t i = 0; i < cells; ++i) {
    if (!grid.hasData[i]) continue;
    const double code = classes[i];
    // Codes arrive as doubles from the warper. 11.0 finds class 11, whereas 11.5 counts as missing
    // instead of being cut to 11. The size limit keeps the cast within the range of long long.
    const auto found = code == std::floor(code) && std::fabs(code) < 1e15 ? rows.find(static_cast<long long>(code))
                                                                           : rows.end();
    if (found == rows.end()) {
      // Missing classes are gathered over the whole grid first, so one message lists them all, in
      // ascending order, with their cell counts.
      ++missing[code];
      continue;
    }
    for (std::size_t p = 0; p < table.parameters.size(); ++p) {
      maps.values[static_cast<std::size_t>(table.parameters[p])][i] = table.values[found->second][p];
    }
  }
  if (missing.empty()) return;
  std::string list;
  for (const auto& [code, count] : missing) {
    if (!list.empty()) list += ", ";
    list += MapFigure(code) + " (" + std::to_string(count) + (count == 1 ? " cell)" : " cells)");
  }
  Stop(rasterPath + ": " + (missing.size() == 1 ? "class " : "classes ") + list + (missing.size() == 1 ? " is" : " are") +
       " not in " + table.path);
}

SoilHydraulics CosbyPedotransfer(double sandPercent, double clayPercent) {
  // Table 4 of Cosby et al. (1984), univariate in sand and clay; inches per hour to
  // metres per second.
  const double inchesPerHour = std::pow(10.0, -0.60 + 0.0126 * sandPercent - 0.0064 * clayPercent);
  const double b = 3.10 + 0.157 * clayPercent - 0.003 * sandPercent;
  return {inchesPerHour * 0.0254 / 3600.0, 2.0 * b + 3.0};
}

void CheckParameterRanges(const ParameterMaps& maps, const TerrainGrid& grid, const double runValues[6]) {
  const std::size_t cells = static_cast<std::size_t>(CellCount(grid));
  for (int p = 0; p < kMapParameterCount; ++p) {
    const std::vector<double>& values = maps.values[static_cast<std::size_t>(p)];
    if (values.empty()) continue;
    for (std::size_t i = 0; i < cells; ++i) {
      // Written as a negation so that NaN fails too; infinity needs the separate test.
      if (grid.hasData[i] && !(values[i] > 0.0 && std::isfinite(values[i]))) {
        Stop(maps.sources[static_cast<std::size_t>(p)] + ": " + kMapParameters[p].name + " is " + MapFigure(values[i]) +
             " at " + MapCellPlace(grid, i) + "; it must be greater than 0");
      }
    }
  }
  const std::vector<double>& soil = maps.values[kSoilDepth];
  const std::vector<double>& capillary = maps.values[kCapillaryDepth];
  // Without a map of either depth there is nothing to compare cell by cell.
  if (soil.empty() && capillary.empty()) return;
  for (std::size_t i = 0; i < cells; ++i) {
    if (!grid.hasData[i]) continue;
    // A depth without a map takes its run value in each cell. runValues is indexed here like
    // kMapParameters, so entries 3 and 4 must be the soil depth and the capillary depth.
    const double s = soil.empty() ? runValues[kSoilDepth] : soil[i];
    const double c = capillary.empty() ? runValues[kCapillaryDepth] : capillary[i];
    // Equal depths pass, which leaves no thickness for the non-capillary layer.
    if (s < c) {
      const std::string from = (soil.empty() ? "param-event.dat" : maps.sources[kSoilDepth]) +
                               (capillary.empty() ? " and param-event.dat" : " and " + maps.sources[kCapillaryDepth]);
      Stop(from + ": soilDepth " + MapFigure(s) + " m is below capillaryDepth " + MapFigure(c) + " m at " +
           MapCellPlace(grid, i) + "; the soil holds its capillary layer");
    }
  }
}

}  // namespace runoff
