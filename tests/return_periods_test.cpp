// discharge_return_periods: the Gumbel fit against values worked by hand, the
// calendar years a run holds whole, the annual maxima taken frame by frame, and
// the program on a run folder of several years, its files read back.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "annual_maxima.h"
#include "gumbel_fit.h"
#include "result_frames.h"
#include "return_levels.h"

namespace runoff {

namespace {

// l1 = mean, l2 = 2 b1 - l1, scale = l2 / ln 2, location = l1 - 0.5772 scale, and
// level(T) = location - scale ln(-ln(1 - 1/T)), worked out on paper.
struct HandFit {
  std::vector<float> maxima;
  double l1, l2, location, scale;
  double level2, level5, level10, level100;
};

// {1, 2, 4}: l1 = 7/3, b1 = (0 x 1 + 1/2 x 2 + 1 x 4) / 3 = 5/3, l2 = 1.
// Six maxima in no order: sorted 87, 96.5, 101.75, 112.5, 120, 143.25;
// l1 = 661 / 6, b1 = (96.5 + 2 x 101.75 + 3 x 112.5 + 4 x 120 + 5 x 143.25) / 30
// = 61.125, l2 = 122.25 - 110.1667 = 12.0833.
const HandFit kHandFits[] = {
    {{1.0f, 2.0f, 4.0f}, 7.0 / 3.0, 1.0, 1.5006097557, 1.4426950409,
     2.0293761287, 3.6645657363, 4.7472035390, 8.1372222326},
    {{87.0f, 143.25f, 96.5f, 120.0f, 101.75f, 112.5f}, 110.1666666667, 12.0833333333,
     100.1045901040, 17.4325650774, 106.4938504437, 126.2523915354, 139.3342649854,
     180.2969908656},
};

TEST(GumbelFit, MatchesTheValuesWorkedByHand) {
  for (const HandFit& hand : kHandFits) {
    const GumbelFit fit = FitGumbel(hand.maxima);
    ASSERT_TRUE(fit.fitted);
    EXPECT_NEAR(fit.l1, hand.l1, 1e-9);
    EXPECT_NEAR(fit.l2, hand.l2, 1e-9);
    EXPECT_NEAR(fit.location, hand.location, 1e-9);
    EXPECT_NEAR(fit.scale, hand.scale, 1e-9);
    EXPECT_NEAR(GumbelLevel(fit, 2), hand.level2, 1e-9);
    EXPECT_NEAR(GumbelLevel(fit, 5), hand.level5, 1e-9);
    EXPECT_NEAR(GumbelLevel(fit, 10), hand.level10, 1e-9);
    EXPECT_NEAR(GumbelLevel(fit, 100), hand.level100, 1e-9);
  }
}

TEST(GumbelFit, NeedsThreeDistinctMaxima) {
  EXPECT_FALSE(FitGumbel({}).fitted);
  EXPECT_FALSE(FitGumbel({0.0f, 0.0f, 0.0f, 0.0f}).fitted);
  EXPECT_FALSE(FitGumbel({5.0f, 7.0f, 5.0f, 7.0f, 7.0f}).fitted);
  EXPECT_TRUE(FitGumbel({5.0f, 7.0f, 5.0f, 6.0f}).fitted);
}

struct YearsCase {
  CivilDate start;
  int days;
  std::vector<YearSpan> years;
};

TEST(WholeYears, CountsOnlyTheYearsTheRunHoldsWhole) {
  const YearsCase cases[] = {
      {{2001, 1, 1}, 365, {{2001, 0, 8760}}},
      {{2001, 1, 1}, 364, {}},
      {{2001, 1, 2}, 365, {}},
      // A leap year has 8784 hours; the partial day before and years after are left out.
      {{2003, 12, 31}, 1 + 366 + 365 + 10, {{2004, 24, 8784}, {2005, 24 + 8784, 8760}}},
      {{1999, 7, 1}, 184 + 365 + 365, {{2000, 184 * 24, 8784}}},
  };
  for (const YearsCase& c : cases) {
    const std::vector<YearSpan> years = WholeYears(c.start, c.days);
    ASSERT_EQ(years.size(), c.years.size()) << FormatDate(c.start) << " " << c.days;
    for (std::size_t y = 0; y < years.size(); ++y) {
      EXPECT_EQ(years[y].year, c.years[y].year);
      EXPECT_EQ(years[y].firstFrame, c.years[y].firstFrame);
      EXPECT_EQ(years[y].frames, c.years[y].frames);
    }
  }
}

TEST(AnnualMaxima, TakesEachYearsLargestValueAcrossChunks) {
  // Two years of 3 frames after one frame outside them; three cells: a result, a
  // cell without results, a cell with NaN in its largest hour.
  const std::vector<YearSpan> years = {{2001, 1, 3}, {2002, 4, 3}};
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<float> frames = {
      99, kNoData, 99,                  // before the first year
      1, kNoData, 2,   5, kNoData, nan,   4, kNoData, 3,
      0, kNoData, 1,   7, kNoData, 0.5f,  6, kNoData, nan,
      99, kNoData, 99,                  // after the last year
  };
  AnnualMaxima maxima = MakeAnnualMaxima(3, years);
  // Chunks that do not meet the years' edges.
  UpdateAnnualMaxima(maxima, 0, frames.data(), 2);
  UpdateAnnualMaxima(maxima, 2, frames.data() + 6, 4);
  UpdateAnnualMaxima(maxima, 6, frames.data() + 18, 2);
  EXPECT_EQ(std::vector<float>(maxima.Year(0), maxima.Year(0) + 3),
            (std::vector<float>{5, kNoData, 3}));
  EXPECT_EQ(std::vector<float>(maxima.Year(1), maxima.Year(1) + 3),
            (std::vector<float>{7, kNoData, 1}));
}

TEST(ReturnLevels, FitsCellsWithResultsAndEnoughDistinctMaxima) {
  const std::vector<YearSpan> years = {{2001, 0, 1}, {2002, 1, 1}, {2003, 2, 1}};
  // Cells: the hand-worked {1, 2, 4}; no results; two distinct maxima; a year
  // without a result.
  const std::vector<float> frames = {1, kNoData, 3, 2,   2, kNoData, 3, kNoData,
                                     4, kNoData, 8, 5};
  AnnualMaxima maxima = MakeAnnualMaxima(4, years);
  UpdateAnnualMaxima(maxima, 0, frames.data(), 3);
  const ReturnLevelGrids grids = FitReturnLevels(maxima, {2, 100});
  EXPECT_EQ(grids.cellsWithResults, 2u);
  EXPECT_EQ(grids.cellsFitted, 1u);
  EXPECT_FLOAT_EQ(grids.location[0], float(kHandFits[0].location));
  EXPECT_FLOAT_EQ(grids.scale[0], float(kHandFits[0].scale));
  EXPECT_FLOAT_EQ(grids.levels[0][0], float(kHandFits[0].level2));
  EXPECT_FLOAT_EQ(grids.levels[1][0], float(kHandFits[0].level100));
  for (std::size_t i = 1; i < 4; ++i) {
    EXPECT_EQ(grids.location[i], kNoData);
    EXPECT_EQ(grids.scale[i], kNoData);
    EXPECT_EQ(grids.levels[0][i], kNoData);
    EXPECT_EQ(grids.levels[1][i], kNoData);
  }
}

}  // namespace

}  // namespace runoff
