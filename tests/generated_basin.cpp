/*
 * Builds synthetic drainage basins and writes complete run folders around them. GenerateBasin
 * grows river trees outward from a few outlets and derives directions, accumulations and
 * elevations from one distance field; WriteRunFolder turns those rasters, the parameter values and
 * a storm into the files of a run. Rasters stay north-first in memory and are flipped only on
 * writing. Random draws come from seeded generators, so equal inputs give equal files, and a
 * change in the number or order of draws changes the basin. RewriteRainAsNc works on a folder
 * already written, with the same parameter values.
 */
#include "generated_basin.h"

#include "d8_codes.h"
#include "parameter_file.h"
#include "rain_blocks.h"
#include "river_list_file.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "test_support.h"

namespace runoff {

namespace {

struct Random {
  unsigned state;
  unsigned Next() { return state = state * 1664525u + 1013904223u; }
  // Drops the low 8 bits, the least random ones of such a generator, and scales the other 24 to
  // [0, 1): a state of 2147483648 gives 8388608 / 16777216 = 0.5.
  double Unit() { return (Next() >> 8) / double(1 << 24); }
};

// D8 codes by offset: code for (dr, dc), row 0 in the north.
int CodeFor(int dr, int dc) {
  // South, (1, 0), gives codes[2][1] = 5 and west, (0, -1), codes[1][0] = 7; the middle 0 is no
  // direction. The table must agree with kRowStep and kColumnStep, which later follow these codes
  // downstream.
  static const int codes[3][3] = {{8, 1, 2}, {7, 0, 3}, {6, 5, 4}};
  return codes[dr + 1][dc + 1];
}

}  // namespace

std::string ParameterText(const ParameterValues& v) {
  RunParameters p;
  p.areaColumns = v.areaColumns;
  p.areaRows = v.areaRows;
  p.areaSouthWestLongitude = static_cast<float>(v.areaSouthWestLongitude);
  p.areaSouthWestLatitude = static_cast<float>(v.areaSouthWestLatitude);
  p.inputColumns = v.inputColumns;
  p.inputRows = v.inputRows;
  p.inputCellSizeX = v.inputCellSizeX;
  p.inputCellSizeY = v.inputCellSizeY;
  p.inputSouthWestLongitude = v.inputSouthWestLongitude;
  p.inputSouthWestLatitude = v.inputSouthWestLatitude;
  p.durationDays = v.durationDays;
  p.timeStepSeconds = v.timeStepSeconds;
  p.spaceStep = v.spaceStep;
  p.differenceWeight = v.differenceWeight;
  p.slopeManning = v.slopeManning;
  p.hydraulicConductivity = v.hydraulicConductivity;
  p.soilDepth = v.soilDepth;
  p.capillaryDepth = v.capillaryDepth;
  p.conductivityExponent = v.conductivityExponent;
  p.channelManning = v.channelManning;
  p.channelAreaThreshold = v.channelAreaThreshold;
  p.initialRunoffHeight = v.initialRunoffHeight;
  return FormatParameterFile(p);
}

BasinRasters GenerateBasin(int rows, int columns, const BasinOptions& options) {
  BasinRasters basin;
  basin.rows = rows;
  basin.columns = columns;
  const std::size_t size = std::size_t(rows) * columns;
  basin.elevation.assign(size, 0.0f);
  basin.flowDirection.assign(size, 0);
  basin.flowAccumulation.assign(size, 0);
  basin.riverNumber.assign(size, -1);
  Random random{options.seed};

  // Outlets on the second ring, spread along the southern and western edges; each
  // drains into the border cell next to it.
  std::vector<int> distance(size, -1);
  std::deque<std::size_t> queue;
  for (int k = 0; k < options.outlets; ++k) {
    int r, c, dr, dc;
    if (k % 2 == 0) {
      r = rows - 2;
      // With 16 rows, 20 columns and two outlets, k = 0 lands at row 14, column 1 + int(0.5 x 18 /
      // 1) = 10, and k = 1 at row 8, column 1. The divisors are the number of outlets on each
      // edge.
      c = 1 + int((k / 2 + 0.5) * (columns - 2) / ((options.outlets + 1) / 2));
      dr = 1;
      dc = 0;
    } else {
      r = 1 + int((k / 2 + 0.5) * (rows - 2) / (options.outlets / 2));
      c = 1;
      dr = 0;
      dc = -1;
    }
    std::size_t index = basin.Index(r, c);
    // Two outlets can fall on one cell in a small grid; the first keeps it, and the later one's
    // number is not listed.
    if (distance[index] >= 0) continue;
    distance[index] = 0;
    basin.flowDirection[index] = CodeFor(dr, dc);
    basin.riverNumber[index] = 100 + k;
    basin.riverNumbers.push_back(100 + k);
    queue.push_back(index);
  }
  // Breadth-first growth over the interior; every cell drains into a random
  // neighbour one step nearer its outlet, so the network has no loops.
  while (!queue.empty()) {
    std::size_t index = queue.front();
    queue.pop_front();
    int r = int(index / columns), c = int(index % columns);
    for (int dr = -1; dr <= 1; ++dr) {
      for (int dc = -1; dc <= 1; ++dc) {
        int nr = r + dr, nc = c + dc;
        if ((dr == 0 && dc == 0) || nr < 1 || nr > rows - 2 || nc < 1 || nc > columns - 2) continue;
        std::size_t next = basin.Index(nr, nc);
        if (distance[next] >= 0) continue;
        distance[next] = distance[index] + 1;
        basin.riverNumber[next] = basin.riverNumber[index];
        // The neighbour was reached by a step of (dr, dc), so it drains by the opposite one: a
        // cell found to the north drains south, code 5.
        basin.flowDirection[next] = CodeFor(-dr, -dc);
        queue.push_back(next);
      }
    }
  }
  // Re-point some cells to another neighbour that is also one step nearer.
  for (std::size_t index = 0; index < size; ++index) {
    if (distance[index] <= 0) continue;
    int r = int(index / columns), c = int(index % columns);
    std::vector<std::pair<int, int>> choices;
    for (int dr = -1; dr <= 1; ++dr) {
      for (int dc = -1; dc <= 1; ++dc) {
        int nr = r + dr, nc = c + dc;
        if (nr < 1 || nr > rows - 2 || nc < 1 || nc > columns - 2) continue;
        std::size_t next = basin.Index(nr, nc);
        // Keeping to the same river and exactly one step nearer means that distance falls along
        // each path, so no choice can close a loop or cross into another basin. The cell itself,
        // at offset (0, 0), fails the distance test, and the neighbour that first reached it
        // passes.
        if (distance[next] == distance[index] - 1 &&
            basin.riverNumber[next] == basin.riverNumber[index]) {
          choices.push_back({dr, dc});
        }
      }
    }
    if (!choices.empty()) {
      auto [dr, dc] = choices[random.Next() % choices.size()];
      basin.flowDirection[index] = CodeFor(dr, dc);
    }
  }
  // Accumulation: each cell counts itself and everything above it.
  std::vector<std::size_t> order;
  for (std::size_t index = 0; index < size; ++index) {
    if (distance[index] >= 0) order.push_back(index);
  }
  // Farthest cells first, so a cell has received its whole upstream before it passes its sum on: a
  // chain of three gives 1, 2, 3 down to the outlet. The stable sort fixes the order of equal
  // distances, which the picks for level cells below depend on.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return distance[a] > distance[b]; });
  for (std::size_t index : order) {
    basin.flowAccumulation[index] += 1;
    if (distance[index] == 0) continue;
    int code = basin.flowDirection[index];
    std::size_t down = basin.Index(int(index / columns) + kRowStep[code],
                                   int(index % columns) + kColumnStep[code]);
    basin.flowAccumulation[down] += basin.flowAccumulation[index];
  }
  for (std::size_t index = 0; index < size; ++index) {
    double base = distance[index] >= 0 ? distance[index] * options.dropPerCell : 0.0;
    // The noise is less than half a drop, so a cell stays above the one it drains into: with a
    // drop of 3 m, distance 4 lies from 62 to 63.5 m and distance 3 from 59 to 60.5 m.
    basin.elevation[index] = float(50.0 + base + random.Unit() * 0.5 * options.dropPerCell);
  }
  // levelCells counts draws, not changed cells: a draw that hits an outlet changes nothing, and a
  // cell can be drawn twice. Even draws make the cell level with its downstream cell, odd ones put
  // it 1 m below.
  for (int k = 0; k < options.levelCells && !order.empty(); ++k) {
    std::size_t index = order[random.Next() % order.size()];
    if (distance[index] == 0) continue;
    int code = basin.flowDirection[index];
    std::size_t down = basin.Index(int(index / columns) + kRowStep[code],
                                   int(index % columns) + kColumnStep[code]);
    basin.elevation[index] = basin.elevation[down] - (k % 2 ? 1.0f : 0.0f);
  }
  return basin;
}

std::string StormRainText(const ParameterValues& p, double peak, unsigned seed) {
  // A storm that builds up over the first hours of day 1, moves from west to east
  // and dies away; the rest of the run is dry or drizzles.
  Random random{seed};
  std::string text;
  std::vector<float> block(std::size_t(std::max(p.inputRows, 0)) * std::max(p.inputColumns, 0));
  for (int day = 1; day <= p.durationDays; ++day) {
    for (int hour = 1; hour <= 24; ++hour) {
      const double t = (day - 1) * 24 + hour;
      // Strongest at hour 8; six hours before or after it exp(-36 / 18) leaves about 0.135, or 2.7
      // mm/h of a peak of 20.
      const double strength = peak * std::exp(-((t - 8) * (t - 8)) / 18.0);
      float* value = block.data();  // rows from north to south
      for (int j = p.inputRows - 1; j >= 0; --j) {
        for (int i = 0; i < p.inputColumns; ++i) {
          // With 4 columns the centre is at column 0 in hour 4 and at column 4, just past the
          // eastern edge, in hour 14.
          const double centre = (t - 4) / 10.0 * p.inputColumns;
          const double spread = 1.0 + p.inputColumns / 2.0;
          double rain = strength * std::exp(-((i - centre) * (i - centre)) / (spread * spread));
          rain *= 0.75 + 0.5 * random.Unit();
          *value++ = static_cast<float>(rain);
        }
      }
      AppendRainBlock(text, DatedHeading(CivilDate{2020, 7, day}, hour), block.data(),
                      p.inputRows, p.inputColumns);
    }
  }
  return text;
}

void WriteRunFolder(const std::string& folder, const RunFolder& run) {
  namespace fs = std::filesystem;
  fs::create_directories(folder + "/topoData");
  fs::create_directories(folder + "/input");
  fs::create_directories(folder + "/output");
  WriteTextFile(folder + "/param-event.dat", ParameterText(run.parameters));
  const BasinRasters& b = run.basin;
  WriteFloat32File(folder + "/topoData/modDem.bin", FileOrder(b.elevation, b.rows, b.columns));
  WriteInt32File(folder + "/topoData/flowDir.bin", FileOrder(b.flowDirection, b.rows, b.columns));
  WriteInt32File(folder + "/topoData/flowAcc.bin", FileOrder(b.flowAccumulation, b.rows, b.columns));
  WriteInt32File(folder + "/topoData/riverNum.bin", FileOrder(b.riverNumber, b.rows, b.columns));
  std::string list;
  for (int river : run.riverList.empty() ? b.riverNumbers : run.riverList) {
    list += FormatRiverRecord(RiverRecord{river, {}, {}});
  }
  WriteTextFile(folder + "/topoData/riverNumList.dat", list);
  WriteTextFile(folder + "/input/rain.dat",
                run.rainText.empty() ? StormRainText(run.parameters, run.stormPeak) : run.rainText);
}

bool RewriteRainAsNc(const std::string& folder, const ParameterValues& p, int dropHours, double shiftLongitude) {
  RainFileReader text;
  if (!OpenRainFile(text, folder + "/input/rain.dat")) return false;
  const int hours = p.durationDays * 24;
  const std::size_t points = std::size_t(p.inputRows) * std::size_t(p.inputColumns);
  std::vector<float> frames(points * std::size_t(hours));
  RainBlockHeading heading, first;
  for (int h = 0; h < hours; ++h) {
    // The first heading is kept apart because it alone dates the netCDF file; the later ones
    // overwrite each other.
    if (!ReadRainBlock(text, p.inputRows, p.inputColumns, h == 0 ? first : heading,
                       frames.data() + points * std::size_t(h))) {
      return false;
    }
  }
  CloseRainFile(text);
  CivilDate day;
  if (!HeadingDate(first, day)) return false;
  const RainNcGrid grid{p.inputColumns,   p.inputRows, p.inputCellSizeX, p.inputCellSizeY,
                        p.inputSouthWestLongitude + shiftLongitude, p.inputSouthWestLatitude};
  RainNcWriter writer;
  std::string why;
  bool ok = CreateRainNc(writer, folder + "/input/rain.nc", grid, hours - dropHours, day, "a test", why);
  for (int h = 0; h < hours - dropHours && ok; ++h) {
    ok = AppendRainNcHour(writer, frames.data() + points * std::size_t(h), why);
  }
  // CloseRainNc stands first in the condition so that it is called even after a failed write.
  // rain.dat is removed only when all steps succeeded, so a failure leaves the text rain in place.
  ok = CloseRainNc(writer, why) && ok;
  return ok && std::remove((folder + "/input/rain.dat").c_str()) == 0;
}

// WriteRunFolder replaces only the files it writes; emptying the folder first also removes
// leftovers such as a rain.nc or earlier output.
void RewriteRunFolder(const std::string& folder, const RunFolder& run) {
  RemoveTree(folder);
  MakeFolder(folder);
  WriteRunFolder(folder, run);
}

}  // namespace runoff
