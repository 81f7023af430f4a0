// The analysis of a finished run: the fit measures against worked values, the
// observed CSV reader and the run's calendar.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "fit_metrics.h"
#include "generated_basin.h"
#include "observed_series.h"
#include "output_file.h"
#include "run_dates.h"
#include "stop.h"
#include "test_support.h"

namespace runoff {

namespace {

// Marks an hour without a value, in the series given to the measures as well as in those read from
// a file.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// ---------------------------------------------------------------------------
// Fit measures.

struct FitCase {
  const char* name;
  std::vector<double> simulated, observed;
  // Hours that enter the measures, which can be fewer than the series holds: the last case below
  // has seven entries and counts five.
  std::int64_t hours;
  double nse, kge, pbias, rmse;
  double peakError;
  // Simulated peak hour minus observed peak hour, so a late simulation is positive: the shifted
  // pulse peaks in hour 4 against hour 3 and gives 1.
  std::int64_t timing;
};

TEST(FitMetrics, WorkedSeries) {
  const std::vector<double> o = {1, 2, 3, 4, 5};
  const std::vector<double> pulse = {0, 1, 4, 1, 0, 0};
  const std::vector<FitCase> cases = {
      // A series against itself.
      {"itself", o, o, 5, 1, 1, 0, 0, 0, 0},
      // 0.9 o: errors -0.1 o, sum of squares 0.01 x 55 = 0.55 against a spread of 10;
      // r = 1, alpha = beta = 0.9.
      {"scaled by 0.9", {0.9, 1.8, 2.7, 3.6, 4.5}, o, 5, 1 - 0.55 / 10,
       1 - std::sqrt(0.01 + 0.01), -10, std::sqrt(0.55 / 5), -10, 0},
      // One hour late: errors 0 -1 -3 3 1 0 (20 against a spread of 12); both means 1,
      // both spreads 12, co-spread 2, so r = 1/6 and alpha = beta = 1.
      {"shifted by an hour", {0, 0, 1, 4, 1, 0}, pulse, 6, 1 - 20.0 / 12, 1.0 / 6, 0,
       std::sqrt(20.0 / 6), 0, 1},
      // The same, the observation missing in two hours where the simulation is wild.
      {"missing hours left out", {0.9, 1e6, 1.8, 2.7, 3.6, 4.5, 7e5}, {1, kNaN, 2, 3, 4, 5, kNaN},
       5, 1 - 0.55 / 10, 1 - std::sqrt(0.02), -10, std::sqrt(0.55 / 5), -10, 0},
  };
  // The last case also guards the peak: 1e6 and 7e5 stand in hours without an observation, so the
  // simulated peak must still be 4.5 against 5, an error of -10 percent.
  for (const FitCase& c : cases) {
    SCOPED_TRACE(c.name);
    const FitMetrics fit = CompareSeries(c.simulated, c.observed);
    EXPECT_EQ(fit.hours, c.hours);
    EXPECT_NEAR(fit.nse, c.nse, 1e-12);
    EXPECT_NEAR(fit.kge, c.kge, 1e-12);
    // Percentages are a hundred times the plain ratios, and their tolerance is wider by the same
    // factor.
    EXPECT_NEAR(fit.pbiasPercent, c.pbias, 1e-10);
    EXPECT_NEAR(fit.rmse, c.rmse, 1e-12);
    EXPECT_NEAR(fit.peakErrorPercent, c.peakError, 1e-10);
    EXPECT_EQ(fit.peakTimingHours, c.timing);
  }
}

TEST(FitMetrics, PeaksTakeTheFirstHourOfTheMaximumAndUndefinedMeasuresAreNaN) {
  // Hours count from 1 and a missing hour keeps its place, so the first 5 is in hour 3; the equal
  // value in hour 5 must not replace it.
  const SeriesPeak peak = FindPeak({1, kNaN, 5, 2, 5});
  EXPECT_EQ(peak.value, 5);
  EXPECT_EQ(peak.hour, 3);
  // Hour 0 lies before the first hour and so can say that the series has no peak.
  EXPECT_EQ(FindPeak({kNaN, kNaN}).hour, 0);

  // Both efficiencies need the spread of the observations, which is zero here. The bias needs only
  // the sums, 6 against 6, and stays defined at 0.
  const FitMetrics constant = CompareSeries({1, 2, 3}, {2, 2, 2});  // no observed spread
  EXPECT_TRUE(std::isnan(constant.nse));
  EXPECT_TRUE(std::isnan(constant.kge));
  EXPECT_NEAR(constant.pbiasPercent, 0, 1e-12);
  // With no pair of values left, even the measures that need no spread have nothing to average or
  // divide by.
  const FitMetrics none = CompareSeries({1, 2}, {kNaN, kNaN});
  EXPECT_EQ(none.hours, 0);
  EXPECT_TRUE(std::isnan(none.nse) && std::isnan(none.rmse) && std::isnan(none.pbiasPercent));
}

// ---------------------------------------------------------------------------
// The run's calendar and the observed CSV.

const CivilDate kJuly1{2020, 7, 1};

// Hour n ends n hours after midnight of the start date, so hour 24 carries the next day's date.
// Parsing must invert this, and also takes 24:00 as another name for the same instant.
TEST(RunDates, HoursAreNamedByTheirEnd) {
  EXPECT_EQ(HourEndStamp(kJuly1, 1), "2020-07-01 01:00");
  EXPECT_EQ(HourEndStamp(kJuly1, 24), "2020-07-02 00:00");
  EXPECT_EQ(HourEndStamp({2020, 2, 28}, 48), "2020-03-01 00:00");  // a leap year
  EXPECT_EQ(HourSpan(kJuly1, 24), "2020-07-01 23:00-24:00");
  std::int64_t hour = 0;
  struct Stamp {
    const char* text;
    bool ok;
    std::int64_t hour;
  };
  // The accepted stamps may lie outside the run: 23:00 on the eve is one hour before the start and
  // gives -1, leaving it to the caller to drop it. Half hours, hour 25, an hour of one digit and
  // 30 February are refused.
  for (const Stamp& s : std::vector<Stamp>{{"2020-07-01 01:00", true, 1},
                                           {"2020-07-01 24:00", true, 24},
                                           {"2020-07-02 00:00", true, 24},
                                           {"2020-07-02T05:00:00", true, 29},
                                           {"2020-06-30 23:00", true, -1},
                                           {"2020-07-01 01:30", false, 0},
                                           {"2020-07-01 25:00", false, 0},
                                           {"2020-07-01 1:00", false, 0},
                                           {"2020-02-30 01:00", false, 0}}) {
    SCOPED_TRACE(s.text);
    EXPECT_EQ(ParseHourStamp(s.text, kJuly1, hour), s.ok);
    // The hour is compared for accepted stamps only; the test asks nothing of its value after a
    // refusal.
    if (s.ok) {
      EXPECT_EQ(hour, s.hour);
    }
  }
}

// The order of precedence is the option, then the first heading of the rain file, then a fixed
// default. The second check shows the option winning while the folder still holds a dated heading.
TEST(RunDates, StartFromTheOptionTheFirstRainHeadingOrTheDefault) {
  const std::string folder = MakeScratchFolder("dates");
  RunFolder run;
  // One row of two input cells keeps the rain text down to a heading and a single line of two
  // values.
  run.parameters.inputRows = 1;
  run.parameters.inputColumns = 2;
  run.basin = GenerateBasin(run.parameters.areaRows, run.parameters.areaColumns, BasinOptions{});
  run.rainText = "2019 12 31 1 0 0\n1 2\n";
  WriteRunFolder(folder, run);
  EXPECT_EQ(FormatDate(RunStartDate(folder, std::nullopt)), "2019-12-31");
  EXPECT_EQ(FormatDate(RunStartDate(folder, std::string("2021-03-04"))), "2021-03-04");
  // Month and day need two digits; a date that breaks this stops with the option named instead of
  // falling back to the rain file.
  EXPECT_NE(StopText([&] { RunStartDate(folder, std::string("2021-3-4")); }).find("--start"),
            std::string::npos);
  WriteTextFile(folder + "/input/rain.dat", "0 0 0 0 0 0\n1 2\n");  // not a dated heading
  EXPECT_EQ(FormatDate(RunStartDate(folder, std::nullopt)), "2000-01-01");
  RemoveTree(folder);
}

// The text mixes line ends, quoted and plain stamps, hour numbers and a padded column name, so
// that one parse meets them together.
TEST(ObservedSeries, HoursStampsMissingValuesAndRowsOutsideTheRun) {
  const std::string text =
      "time, q ,level\r\n"
      "1,2.5,7.5\r\n"
      "\"2020-07-01 03:00\",3,7\r\n"
      "4,,8\n"
      "5,NaN,9\n"
      "6,-1,10\n"
      "\n"
      "0,7,11\n"
      "2020-07-03 01:00,8,12\n"
      "48,0.25,13\n";
  // An empty column name takes the first column after the time, here q with its blanks trimmed.
  const ObservedSeries series = ParseObservedText(text, "obs.csv", "", 48, kJuly1);
  ASSERT_EQ(series.values.size(), 48u);
  EXPECT_EQ(series.column, "q");
  EXPECT_EQ(series.values[0], 2.5);
  EXPECT_TRUE(std::isnan(series.values[1]));  // no row
  EXPECT_EQ(series.values[2], 3);
  EXPECT_TRUE(std::isnan(series.values[3]) && std::isnan(series.values[4]) &&
              std::isnan(series.values[5]));
  EXPECT_EQ(series.values[47], 0.25);
  // Eight data rows: the header and the blank line are not counted, while the two rows outside the
  // run are.
  EXPECT_EQ(series.rows, 8);
  EXPECT_EQ(series.rowsOutsideRun, 2);  // hour 0 and hour 49
  // The empty field, NaN and the negative discharge count as missing. Hour 2 is NaN too but has no
  // row, so it is not among the three.
  EXPECT_EQ(series.missingValues, 3);

  const ObservedSeries level = ParseObservedText(text, "obs.csv", "level", 48, kJuly1);
  EXPECT_EQ(level.column, "level");
  EXPECT_EQ(level.values[0], 7.5);
  EXPECT_EQ(level.values[2], 7);
}

TEST(ObservedSeries, BadFilesStopWithTheLineNamed) {
  struct Bad {
    const char* name;
    const char* text;
    const char* column;
    const char* message;
  };
  const std::vector<Bad> cases = {
      {"not a number", "h,q\n1,2\n2,abc\n", "", "obs.csv: line 3: 'abc' is not a discharge"},
      {"infinite", "h,q\n1,inf\n", "", "obs.csv: line 2: 'inf' is not a discharge"},
      {"bad time", "h,q\n1,2\n2020-13-01 01:00,3\n", "", "obs.csv: line 3: '2020-13-01 01:00'"},
      {"half hour", "h,q\n2020-07-01 01:30,3\n", "", "obs.csv: line 2: '2020-07-01 01:30'"},
      {"hour twice", "h,q\n1,2\n2,2\n1,3\n", "", "obs.csv: line 4: hour 1 was given on line 2"},
      {"too few fields", "h,q,r\n1,2\n", "r", "obs.csv: line 2: the row has 2 fields"},
      {"one column", "h\n1\n", "", "obs.csv: line 1: the header names fewer than two columns"},
      {"column not there", "h,q\n1,2\n", "flow", "obs.csv: line 1: no column is named 'flow'"},
      {"empty", "", "", "obs.csv: the file is empty"},
  };
  for (const Bad& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text =
        StopText([&] { ParseObservedText(c.text, "obs.csv", c.column, 48, kJuly1); });
    // Searching backwards from position 0 can match only at the start, so the message must begin
    // with the expected text and may go on after it.
    EXPECT_EQ(text.rfind(c.message, 0), 0u) << text;
  }
}

// ---------------------------------------------------------------------------
// Output files: whole, or not at all under their name.

TEST(OutputFile, WrittenWholeOrNotAtAll) {
  const std::string folder = MakeScratchFolder("output_file");
  WriteOutputFile(folder + "/table.csv", "old");
  // The second write goes over an existing file, whose old content must be replaced, not added to.
  WriteOutputFile(folder + "/table.csv", "a,b\n1,2\n");
  EXPECT_EQ(ReadWholeFile(folder + "/table.csv"), "a,b\n1,2\n");
  MakeFolder(folder + "/taken");
  // Two ways to fail: the parent folder does not exist, or a folder already holds the name.
  // Neither may leave a partial file behind.
  for (const std::string& path : {folder + "/none/table.csv", folder + "/taken"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(StopText([&] { WriteOutputFile(path, "x"); }), path + " cannot be written.\n");
    EXPECT_FALSE(FileExists(path + ".partial"));
  }
  // The failed write must leave the folder that held the name in place.
  EXPECT_TRUE(std::filesystem::is_directory(folder + "/taken"));
  RemoveTree(folder);
}

}  // namespace

}  // namespace runoff
