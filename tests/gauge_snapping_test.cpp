// Gauges by position: the one rule that moves a point onto its river (the largest
// score within a window, ties to the nearer cell, then to grid order), and a
// --lonlat of the analysis tools moved by it on a generated basin, with its note,
// its warning and its stops.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "cell_snap.h"
#include "finished_run.h"
#include "gauge_options.h"
#include "generated_basin.h"
#include "observed_gauges.h"
#include "stop.h"
#include "test_support.h"

namespace runoff {

namespace {

// ---------------------------------------------------------------------------
// The rule, on a 5 x 5 grid of scores (NaN: a cell that may not be taken).

TEST(CellSnap, LargestScoreThenNearerThenGridOrder) {
  const double n = std::nan("");
  // search is the half-width of a square window in cells: 1 looks at 3 x 3 cells, 2 at 5 x 5.
  // Where found is false, best is not read.
  struct Case {
    const char* name;
    std::vector<double> scores;  // row 0 in the north
    GridSpot centre;
    int search;
    SnapBounds bounds;
    bool found;
    GridSpot best;
  };
  // Both ends of the bounds are inside: {0, 3, 0, 3} still lets (3, 3) win with 7 while (4, 4),
  // with 9, is out of reach.
  const SnapBounds all{0, 4, 0, 4};
  // clang-format off
  const std::vector<double> ramp = {1, 2, 3, 4, 5,
                                    2, 3, 4, 5, 6,
                                    3, 4, 5, 6, 7,
                                    4, 5, 6, 7, 8,
                                    5, 6, 7, 8, 9};
  // Five cells share the 9. The corners lie two rows and two columns from the centre, (2, 4) only
  // two columns, so the expected (2, 4) shows that distance is weighed before grid order, which
  // would give (0, 0).
  const std::vector<double> ties = {9, 0, 0, 0, 9,
                                    0, 0, 0, 0, 0,
                                    0, 0, 1, 0, 9,
                                    0, 0, 0, 0, 0,
                                    9, 0, 0, 0, 9};
  // All four 7s lie one diagonal step from the centre, so neither score nor distance parts them
  // and the row-by-row order decides: (1, 1) comes before (1, 3), (3, 1) and (3, 3).
  const std::vector<double> even = {0, 0, 0, 0, 0,
                                    0, 7, 0, 7, 0,
                                    0, 0, 1, 0, 0,
                                    0, 7, 0, 7, 0,
                                    0, 0, 0, 0, 0};
  // The one score sits a row below and two columns right of the centre: a search of 2 reaches it,
  // a search of 1 sees NaN alone and must report nothing found.
  const std::vector<double> holes = {n, n, n, n, n,
                                     n, n, n, n, n,
                                     n, n, n, n, n,
                                     n, n, n, n, 2,
                                     n, n, n, n, n};
  // clang-format on
  const std::vector<Case> cases = {
      {"largest within one cell", ramp, {2, 2}, 1, all, true, {3, 3}},
      {"largest within two cells", ramp, {2, 2}, 2, all, true, {4, 4}},
      {"no search: the centre", ramp, {2, 2}, 0, all, true, {2, 2}},
      {"bounds cut the window", ramp, {2, 2}, 2, {0, 3, 0, 3}, true, {3, 3}},
      {"equal scores: the nearer", ties, {2, 2}, 2, all, true, {2, 4}},
      {"equally near: the first in grid order", even, {2, 2}, 1, all, true, {1, 1}},
      {"only takeable cells", holes, {2, 2}, 2, all, true, {3, 4}},
      {"none takeable in reach", holes, {2, 2}, 1, all, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SnapScore score = [&](const GridSpot& spot) { return c.scores[std::size_t(spot.row * 5 + spot.column)]; };
    // Starts off the grid, so a true result that leaves best unset fails the comparisons below.
    GridSpot best{-1, -1};
    ASSERT_EQ(SnapToBestCell(c.centre, c.search, c.bounds, score, best), c.found);
    if (!c.found) continue;
    EXPECT_EQ(best.row, c.best.row);
    EXPECT_EQ(best.column, c.best.column);
  }
}

// ---------------------------------------------------------------------------
// --lonlat on a generated basin.

class PointOnBasin : public testing::Test {
 protected:
  // Writes a whole run folder and loads it back, so the tests work on a model read from files. The
  // rain is cut to a 1 x 2 grid over one day; the area keeps its default 16 x 20 cells.
  void SetUp() override {
    folder = MakeScratchFolder("snapping");
    RunFolder run;
    run.parameters.inputRows = 1;
    run.parameters.inputColumns = 2;
    run.parameters.durationDays = 1;
    run.basin = GenerateBasin(run.parameters.areaRows, run.parameters.areaColumns, BasinOptions{});
    WriteRunFolder(folder, run);
    model = LoadBasinModel(LoadFinishedRun(folder, std::nullopt));
    // A simulated cell draining itself alone, with a cell draining many more within
    // three cells: a point read off a map beside its river.
    for (int row = 1; row <= model.parameters.areaRows && hillslope.column == 0; ++row) {
      for (int column = 1; column <= model.parameters.areaColumns; ++column) {
        const GridCell& cell = CellAt(model, {column, row});
        // An accumulation of 1 near one of at least 20 gives the snapping a clear target: the
        // point has to leave its cell.
        if (IsSimulated(cell, model.rivers) && cell.flowAccumulation == 1 &&
            LargestAround({column, row}, 3) >= 20) {
          // Cells count from 1, so column 0 can stand for "none found yet". A hit sets it above 0,
          // which ends the outer loop as well; the break leaves only the inner one.
          hillslope = {column, row};
          break;
        }
      }
    }
    // A fatal failure here makes GoogleTest skip the test body, so no test runs with a hillslope
    // of column 0; TearDown is still called.
    ASSERT_NE(hillslope.column, 0) << "the generated basin has no hillslope cell beside a river";
  }
  void TearDown() override {
    if (!HasFailure()) RemoveTree(folder);
  }

  // Works out the expected result by brute force, apart from the snapping code: the largest
  // accumulation among simulated cells in the square of search cells around centre, cut at the
  // edges of the area. 0 means that no simulated cell lies there.
  std::int32_t LargestAround(const GaugeCell& centre, int search) const {
    std::int32_t largest = 0;
    for (int row = centre.row - search; row <= centre.row + search; ++row) {
      for (int column = centre.column - search; column <= centre.column + search; ++column) {
        if (row < 1 || row > model.parameters.areaRows || column < 1 || column > model.parameters.areaColumns) {
          continue;
        }
        const GridCell& cell = CellAt(model, {column, row});
        if (IsSimulated(cell, model.rivers)) largest = std::max(largest, cell.flowAccumulation);
      }
    }
    return largest;
  }
  // The point at the centre of a cell, as a --lonlat value.
  std::string PointOf(const GaugeCell& cell) const {
    // Rows count from the south and cells are 1/120 degree wide, so cell {3, 2} of the default
    // area gives 135.25 + 2.5/120 and 35.5 + 1.5/120, printed "135.270833,35.512500". Rounding to
    // six decimals moves the point far less than half a cell, so it stays in its cell.
    const RunParameters& p = model.parameters;
    char text[64];
    std::snprintf(text, sizeof text, "%.6f,%.6f", p.areaSouthWestLongitude + (cell.column - 0.5) / 120,
                  p.areaSouthWestLatitude + (cell.row - 0.5) / 120);
    return text;
  }
  // Takes the path of a tool's command line: words are parsed into requests, then the requests are
  // resolved against the model. Usage errors and stops pass through to the caller, which the last
  // test relies on.
  std::vector<ObservedGauge> Resolve(const std::vector<std::string>& arguments) {
    std::vector<std::string> words = {"tool"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<const char*> argv;
    // argv points into the strings of words, so the list must be complete before the first pointer
    // is taken: a later insertion could move the strings.
    for (const std::string& word : words) argv.push_back(word.c_str());
    CommandLine line = MakeCommandLine(int(argv.size()), argv.data());
    GaugeRequests requests;
    Argument argument;
    while (NextArgument(line, argument)) {
      if (!TakeGaugeOption(line, argument, requests)) ADD_FAILURE() << "not a gauge option: " << argument.name;
    }
    return ResolveGauges(model, requests, 24, CivilDate{2020, 7, 1});
  }

  std::string folder;
  BasinModel model;
  GaugeCell hillslope;
};

TEST_F(PointOnBasin, MovedToTheLargestAccumulationNearbyAndTold) {
  const std::vector<ObservedGauge> gauges = Resolve({"--lonlat", PointOf(hillslope)});
  ASSERT_EQ(gauges.size(), 1u);
  const GridCell& taken = CellAt(model, gauges[0].cell);
  EXPECT_TRUE(IsSimulated(taken, model.rivers));
  // Accumulations are compared instead of cells, so this holds even where several cells tie for
  // the largest.
  EXPECT_EQ(taken.flowAccumulation, LargestAround(hillslope, 3));
  EXPECT_LE(std::abs(gauges[0].cell.column - hillslope.column), 3);
  EXPECT_LE(std::abs(gauges[0].cell.row - hillslope.row), 3);
  ASSERT_EQ(gauges[0].messages.size(), 1u);  // no warning: the river's cell drains many
  const std::string& note = gauges[0].messages[0];
  EXPECT_EQ(note.rfind("note: --lonlat ", 0), 0u) << note;
  EXPECT_NE(note.find(": cell " + CellLabel(gauges[0].cell) + " ("), std::string::npos) << note;
  EXPECT_NE(note.find("from " + CellLabel(hillslope) + ", which holds the point, the largest flow "
                      "accumulation near it), draining " + std::to_string(taken.flowAccumulation) +
                      " cells, "),
            std::string::npos)
      << note;
  EXPECT_NE(note.find(" km2 upstream"), std::string::npos) << note;

  // Without the search the point keeps the cell that holds it, silently.
  const std::vector<ObservedGauge> kept = Resolve({"--gauge-search", "0", "--lonlat", PointOf(hillslope)});
  EXPECT_EQ(CellLabel(kept[0].cell), CellLabel(hillslope));
  EXPECT_TRUE(kept[0].messages.empty());
}

TEST_F(PointOnBasin, ACellDrainingFewCellsIsWarnedAbout) {
  // With an area of the hillslope cell's own, the hillslope cell is the nearest.
  const double own = UpstreamAreaKm2(model, hillslope);
  const std::vector<ObservedGauge> gauges =
      Resolve({"--lonlat", PointOf(hillslope), "--gauge-area", std::to_string(own)});
  EXPECT_EQ(CellAt(model, gauges[0].cell).flowAccumulation, 1);
  // The note comes first and the warning second, both with a singular "1 cell".
  ASSERT_EQ(gauges[0].messages.size(), 2u);
  EXPECT_NE(gauges[0].messages[0].find("the upstream area nearest "), std::string::npos) << gauges[0].messages[0];
  EXPECT_NE(gauges[0].messages[0].find("draining 1 cell, "), std::string::npos) << gauges[0].messages[0];
  EXPECT_EQ(gauges[0].messages[1].rfind("warning: --lonlat ", 0), 0u) << gauges[0].messages[1];
  EXPECT_NE(gauges[0].messages[1].find(" drains only 1 cell, likely a hillslope"), std::string::npos)
      << gauges[0].messages[1];
}

TEST_F(PointOnBasin, ByAreaTheCellWhoseUpstreamAreaIsNearest) {
  // The river's cell nearby, asked for by its own area a little off.
  const std::vector<ObservedGauge> largest = Resolve({"--lonlat", PointOf(hillslope)});
  const double area = UpstreamAreaKm2(model, largest[0].cell);
  // Asking for 1 % more than the largest area still favours that cell: against areas of 20 and 19
  // units, a request for 20.2 misses by 0.2 and 1.2.
  const std::vector<ObservedGauge> gauges =
      Resolve({"--lonlat", PointOf(hillslope), "--gauge-area", std::to_string(area * 1.01)});
  EXPECT_EQ(CellLabel(gauges[0].cell), CellLabel(largest[0].cell));
  // Every simulated cell within reach is farther from the area asked for.
  for (int row = hillslope.row - 3; row <= hillslope.row + 3; ++row) {
    for (int column = hillslope.column - 3; column <= hillslope.column + 3; ++column) {
      if (row < 1 || row > model.parameters.areaRows || column < 1 || column > model.parameters.areaColumns) continue;
      if (!IsSimulated(CellAt(model, {column, row}), model.rivers)) continue;
      // The chosen cell itself is among those visited and gives exact equality, hence "at least"
      // and not "greater".
      EXPECT_GE(std::fabs(UpstreamAreaKm2(model, {column, row}) - area * 1.01), std::fabs(area - area * 1.01));
    }
  }
}

TEST_F(PointOnBasin, StopsAndUsageErrors) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    const char* message;
  };
  // The whole area is 16 x 20 cells of about 0.7 km2, some 224 km2, so no cell in it can drain
  // anything near 1000 km2.
  const std::vector<Case> stops = {
      {"outside", {"--lonlat", "10,10"}, "--lonlat 10,10: outside the study area (longitude 135.25"},
      {"no area near", {"--lonlat", PointOf(hillslope), "--gauge-area", "1000"},
       "--gauge-area 1000: no simulated cell within 3 cells of cell "},
  };
  for (const Case& c : stops) {
    SCOPED_TRACE(c.name);
    const std::string text = StopText([&] { Resolve(c.arguments); });
    EXPECT_NE(text.find(c.message), std::string::npos) << text;
  }
  // An area option binds to the point directly before it and only once: alone, after a --cell, or
  // a second time, it has no --lonlat left to belong to.
  const std::vector<Case> usage = {
      {"area alone", {"--gauge-area", "5"}, "--gauge-area belongs to the --lonlat just before it"},
      {"area after a cell", {"--cell", "3,3", "--gauge-area", "5"}, "--gauge-area belongs to the --lonlat"},
      {"area twice", {"--lonlat", "135.3,35.55", "--gauge-area", "5", "--gauge-area", "6"},
       "--gauge-area belongs to the --lonlat"},
      {"area zero", {"--lonlat", "135.3,35.55", "--gauge-area", "0"}, "--gauge-area needs an area in km2 above 0"},
  };
  for (const Case& c : usage) {
    SCOPED_TRACE(c.name);
    try {
      Resolve(c.arguments);
      ADD_FAILURE() << "no usage error";
    } catch (const UsageError& error) {
      EXPECT_NE(error.message.find(c.message), std::string::npos) << error.message;
    }
  }
}

}  // namespace

}  // namespace runoff
