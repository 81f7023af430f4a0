// Gauge records as the agencies ship them: GRDC station files (Latin-1 and UTF-8,
// CR LF, daily means and sub-daily values), USGS RDB files (15-minute values across
// a change to daylight-saving time, words for missing values, provisional
// qualifiers, daily values), CSV with semicolons and decimal commas; the record
// matched to a run's hours and days, the fit over daily means, and every refusal.
// Then the layouts of older and other files: GRDC's Original;Calculated columns,
// CSV stamps in ISO 8601 and DD.MM.YYYY, dates and times in two fields, tabs, daily
// CSV records, and local times in a time zone across the clock changes of spring
// and autumn.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "gauge_record.h"
#include "observed_series.h"
#include "stamp_clock.h"
#include "stop.h"
#include "test_support.h"

namespace runoff {

namespace {

// Stands for a missing value in the expected tables. NaN is unequal to everything, itself
// included, so an expectation holding it must go through std::isnan and not through EXPECT_EQ.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// 0.3048 m cubed gives this exactly. Expected values in cubic feet per second are multiplied by it
// here and compared with a tolerance, since the parser may round the product differently in the
// last digit.
constexpr double kCubicFoot = 0.028316846592;  // m3, by the definition of the foot

// Lines joined with CR LF, as GRDC writes them.
std::string CrLf(const std::vector<std::string>& lines) {
  // The last line gets its CR LF too, so the text ends with a line break and data rows can be
  // appended without changing how earlier rows end.
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// A GRDC daily file; areaKey is the header's key with "km²" in the encoding wanted.
std::string GrdcDaily(const std::string& areaKey, const std::string& unitLine,
                      const std::vector<std::string>& data) {
  std::vector<std::string> lines = {
      "# Title:                 GRDC STATION DATA FILE",
      "#                        --------------",
      "# Format:                DOS-ASCII",
      "# Field delimiter:       ;",
      "# missing values are indicated by -999.000",
      "#",
      "# file generation date:  2023-01-10",
      "#",
      "# GRDC-No.:              6731100",
      "# River:                 SAUER",
      "# Station:               D\xDC" "DELINGEN",  // Latin-1 U umlaut
      "# Country:               LU",
      "# Latitude (DD):       49.8325",
      "# Longitude (DD):      6.0821",
      "# " + areaKey + "      356.0",
      "# Altitude (m ASL):        250.0",
      "# Next downstream station:      -",
      "# Remarks:               ",
      "#************************************************************",
      "#",
      "# Data Set Content:      MEAN DAILY DISCHARGE (Q)",
      "#                        --------------------",
      unitLine,
      "# Time series:           2020-06 - 2020-07",
      "# No. of years:          1",
      "# Last update:           2023-01-02",
      "#",
      "# Table Header:",
      "#     YYYY-MM-DD - Date",
      "#     hh:mm      - Time",
      "#     Value   - original (provided) data",
      "#************************************************************",
      "#",
      "# Data lines: 5",
      "# DATA",
      "YYYY-MM-DD;hh:mm; Value"};
  lines.insert(lines.end(), data.begin(), data.end());
  return CrLf(lines);
}

// The tests rely on the order and on the dates. Row 0 lies before a run that starts on July 1, row
// 3 carries GRDC's marker for a missing value, and rows 1, 2 and 4 are the three days that enter
// the fit. A run of 96 hours from July 1 therefore sees four days, one of them without a value.
const std::vector<std::string> kFiveDays = {
    "2020-06-30;--:--;      7.000", "2020-07-01;--:--;      1.500", "2020-07-02;--:--;      2.000",
    "2020-07-03;--:--;   -999.000", "2020-07-04;--:--;      2.500"};

// The 15-minute values of a USGS site on the morning clocks went forward: 02:00 EST
// became 03:00 EDT (07:00 UTC). Hours 6, 7 and 8 of a run from 2021-03-14 end at
// 06:00, 07:00 and 08:00 UTC.
const char* const kUsgsInstantaneous =
    "# ---------------------------------- WARNING ----------------------------------------\n"
    "# Some of the data that you have obtained from this U.S. Geological Survey database\n"
    "# may not have received Director's approval. Any such data values are qualified\n"
    "# as provisional and are subject to revision.\n"
    "#\n"
    "# Data for the following 1 site(s) are contained in this file\n"
    "#    USGS 01646500 POTOMAC RIVER NEAR WASH, DC LITTLE FALLS PUMP STA\n"
    "# -----------------------------------------------------------------------------------\n"
    "#\n"
    "# TS_ID       Parameter Description\n"
    "# 69928       00060     Discharge, cubic feet per second\n"
    "#\n"
    "# Data-value qualification codes included in this output:\n"
    "#     A  Approved for publication -- Processing and review completed.\n"
    "#     P  Provisional data subject to revision.\n"
    "#\n"
    "agency_cd\tsite_no\tdatetime\ttz_cd\t69928_00060\t69928_00060_cd\n"
    "5s\t15s\t20d\t6s\t14n\t10s\n"
    "USGS\t01646500\t2021-03-14 00:15\tEST\t10\tA\n"
    "USGS\t01646500\t2021-03-14 00:30\tEST\t20\tA\n"
    "USGS\t01646500\t2021-03-14 00:45\tEST\t30\tA\n"
    "USGS\t01646500\t2021-03-14 01:00\tEST\t40\tA\n"
    "USGS\t01646500\t2021-03-14 01:15\tEST\t100\tP\n"
    "USGS\t01646500\t2021-03-14 01:30\tEST\t200\tP\n"
    "USGS\t01646500\t2021-03-14 01:45\tEST\t300\tP\n"
    "USGS\t01646500\t2021-03-14 03:00\tEDT\t400\tP\n"
    "USGS\t01646500\t2021-03-14 03:15\tEDT\t500\tP\n"
    "USGS\t01646500\t2021-03-14 03:30\tEDT\tIce\tP\n"
    "USGS\t01646500\t2021-03-14 03:45\tEDT\t700\tP\n"
    "USGS\t01646500\t2021-03-14 04:00\tEDT\t800\tP\n";

// Rows carry a date but no tz_cd column, so the zone of the days has to come from the options. The
// three dates surround March 14, which lets a 48-hour run from that day cover one local day fully
// and cut the other two. The last row has a word where the number belongs.
const char* const kUsgsDaily =
    "# U.S. Geological Survey, daily values\n"
    "#    USGS 01646500 POTOMAC RIVER NEAR WASH, DC LITTLE FALLS PUMP STA\n"
    "agency_cd\tsite_no\tdatetime\t149291_00060_00003\t149291_00060_00003_cd\n"
    "5s\t15s\t20d\t14n\t10s\n"
    "USGS\t01646500\t2021-03-13\t3530\tA\n"
    "USGS\t01646500\t2021-03-14\t3600\tP\n"
    "USGS\t01646500\t2021-03-15\tEqp\tP\n";

// Day 18444 after 1970-01-01. Runs start at 00:00 UTC of their date, so hour 1 ends at 01:00 and a
// row stamped 01:00 UTC lands at index 0.
const CivilDate kJuly1{2020, 7, 1};
// Day 18700 after 1970-01-01, the day of the clock change in the USGS texts.
const CivilDate kMarch14{2021, 3, 14};

// ---------------------------------------------------------------------------
// The layouts read.

TEST(GaugeRecords, FormatToldFromTheContent) {
  struct Case {
    const char* name;
    std::string text;
    GaugeFormat format;
  };
  // The awkward pairs matter most. A GRDC table must be recognised by its column header alone when
  // the title is gone, and a CSV file with semicolons must not pass for GRDC although both use the
  // same separator. The two USGS texts differ in having a tz_cd column or not, and both must be
  // told as USGS.
  const std::vector<Case> cases = {
      {"GRDC", GrdcDaily("Catchment area (km\xB2):", "# Unit of measure:  m\xB3/s", kFiveDays), GaugeFormat::Grdc},
      {"GRDC without its title", "YYYY-MM-DD;hh:mm; Value\n2020-07-01;--:--;1\n", GaugeFormat::Grdc},
      {"USGS instantaneous", kUsgsInstantaneous, GaugeFormat::Usgs},
      {"USGS daily", kUsgsDaily, GaugeFormat::Usgs},
      {"CSV", "time,q\n1,2\n", GaugeFormat::Csv},
      {"CSV with semicolons", "time;q\n1;2,5\n", GaugeFormat::Csv},
  };
  for (const Case& c : cases) {
    // Adds the case's name to any failure reported inside the loop body, as the expectations
    // themselves are the same for each case.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DetectGaugeFormat(c.text), c.format);
  }
}

// Both cases must give the same record although the bytes for the superscript two and three
// differ. As the station line stays in Latin-1, the UTF-8 case is a file of mixed encodings, and
// the name must still come out as UTF-8.
TEST(GaugeRecords, GrdcDailyInLatin1AndUtf8) {
  struct Case {
    const char* name;
    std::string areaKey, unitLine;
  };
  const std::vector<Case> cases = {
      {"Latin-1", "Catchment area (km\xB2):", "# Unit of measure:                  m\xB3/s"},
      {"UTF-8", "Catchment area (km\xC2\xB2):", "# Unit of measure:                  m\xC2\xB3/s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Parsing alone does not cut the record to the run: June 30 lies before the start date passed
    // here and is still among the five values. Matching to the run's hours is left to
    // ParseObservedText.
    const GaugeRecord record = ParseGaugeRecord(GrdcDaily(c.areaKey, c.unitLine, kFiveDays),
                                                "q.txt", GaugeReadOptions{}, kJuly1);
    EXPECT_EQ(record.format, GaugeFormat::Grdc);
    EXPECT_EQ(record.station.number, "6731100");
    EXPECT_EQ(record.station.river, "SAUER");
    EXPECT_EQ(record.station.name, "D\xC3\x9C" "DELINGEN");  // as UTF-8
    // Latitude and longitude mean something only when this flag is set, so the test stops here if
    // it is not.
    ASSERT_TRUE(record.station.hasPosition);
    EXPECT_EQ(record.station.latitude, 49.8325);
    EXPECT_EQ(record.station.longitude, 6.0821);
    EXPECT_EQ(record.station.areaKm2, 356.0);
    // The superscript three is folded to a plain 3, so later code sees one spelling of the unit
    // whatever the file's encoding.
    EXPECT_EQ(record.unit, "m3/s");
    EXPECT_EQ(record.column, "Value");
    EXPECT_EQ(record.step, RecordStep::Daily);
    // An ASSERT and not an EXPECT, because the lines below index into the vector and would read
    // past its end if rows were lost.
    ASSERT_EQ(record.values.size(), 5u);
    // 2020-07-01 ends at 00:00 UTC of 2020-07-02: 18445 days after 1970.
    EXPECT_EQ(record.values[1].endMinute, (18444 + 1) * 1440);
    EXPECT_EQ(record.values[1].value, 1.5);
    EXPECT_TRUE(std::isnan(record.values[3].value));  // -999.000
    EXPECT_EQ(record.values[4].line, 41);
  }
}

TEST(GaugeRecords, UsgsInstantaneousValuesOnUtcAcrossTheClockChange) {
  const GaugeRecord record = ParseGaugeRecord(kUsgsInstantaneous, "iv.rdb", GaugeReadOptions{}, kMarch14);
  EXPECT_EQ(record.format, GaugeFormat::Usgs);
  EXPECT_EQ(record.station.number, "01646500");
  EXPECT_EQ(record.station.name, "POTOMAC RIVER NEAR WASH, DC LITTLE FALLS PUMP STA");
  // The RDB comments give the site's number and name but no coordinates, so the position must be
  // reported as absent and not as 0, 0.
  EXPECT_FALSE(record.station.hasPosition);
  EXPECT_EQ(record.column, "69928_00060");
  // The unit reported is the one the file uses, while the values are already converted: 400 ft3/s
  // is held as about 11.33 m3/s.
  EXPECT_EQ(record.unit, "ft3/s");
  EXPECT_EQ(record.step, RecordStep::SubHourly);
  // On the wall clock 01:45 and 03:00 are 75 minutes apart. With each row's tz_cd applied they
  // become 06:45 and 07:00 UTC, so the step stays 15 minutes across the change.
  EXPECT_EQ(record.stepMinutes, 15);
  // The row with a word for its value is kept as NaN and not dropped. Dropping it would leave 11
  // values and a gap of 30 minutes.
  ASSERT_EQ(record.values.size(), 12u);
  const std::int64_t midnight = 18700 * 1440;  // 2021-03-14 00:00 UTC
  EXPECT_EQ(record.values[6].endMinute, midnight + 6 * 60 + 45);  // 01:45 EST
  EXPECT_EQ(record.values[7].endMinute, midnight + 7 * 60);       // 03:00 EDT, 15 minutes on
  EXPECT_NEAR(record.values[7].value, 400 * kCubicFoot, 1e-12);
  EXPECT_TRUE(std::isnan(record.values[9].value));  // Ice
  // The qualifier is read independently of the value, so a row with no number can still be
  // provisional.
  EXPECT_TRUE(record.values[9].provisional);
  EXPECT_FALSE(record.values[0].provisional);
}

TEST(ObservedSteps, FifteenMinuteValuesAveragedIntoCompleteHours) {
  const ObservedSeries series = ParseObservedText(kUsgsInstantaneous, "iv.rdb", GaugeReadOptions{}, 24, kMarch14);
  EXPECT_EQ(series.step, CompareStep::Hourly);
  // Hour 6 (05:00, 06:00] UTC: 00:15 to 01:00 EST; hour 7 (06:00, 07:00]: 01:15,
  // 01:30, 01:45 EST and 03:00 EDT; hour 8 lacks the value under ice.
  EXPECT_NEAR(series.values[5], 25 * kCubicFoot, 1e-12);
  EXPECT_NEAR(series.values[6], 250 * kCubicFoot, 1e-12);
  // Three of the four quarters (500, 700 and 800) are present, yet no mean is formed from them: an
  // hour with a value missing counts as missing.
  EXPECT_TRUE(std::isnan(series.values[7]));
  // Hours 5 and 9 border the record and have no rows at all. They are NaN as well, but they do not
  // count as incomplete, which is why incompleteHours below is 1.
  EXPECT_TRUE(std::isnan(series.values[4]) && std::isnan(series.values[8]));
  EXPECT_EQ(series.averagedHours, 2);
  EXPECT_EQ(series.incompleteHours, 1);
  EXPECT_EQ(series.missingValues, 1);
  // Rows from 01:15 EST to 04:00 EDT are marked P. The count is of rows, not hours, and includes
  // the one without a number.
  EXPECT_EQ(series.provisionalValues, 8);
  EXPECT_EQ(series.rowsOutsideRun, 0);
  EXPECT_EQ(ComparisonText(series), "15-minute values averaged into hours");
}

TEST(ObservedSteps, DaysTakenInTheRecordsTimeZone) {
  // A simulated hourly series that is hour k in hour k: a day's mean is the mean
  // of its hour numbers.
  std::vector<double> simulated(96);
  for (std::size_t k = 0; k < simulated.size(); ++k) simulated[k] = double(k + 1);
  const std::string text = "YYYY-MM-DD;hh:mm; Value\r\n2020-07-02;--:--;  3.000\r\n";
  struct Case {
    const char* name;
    // An empty optional leaves the option unset, and the day is then taken as a day of UTC.
    std::optional<int> offset;
    double mean;  // by hand
  };
  const std::vector<Case> cases = {
      {"UTC: hours 25 to 48", std::nullopt, 36.5},
      {"UTC+01:00: hours 24 to 47", 60, 35.5},
      // 18:30 UTC on July 1 to 18:30 on July 2: half of hour 19, hours 20 to 42, half
      // of hour 43: (9.5 + 713 + 21.5) / 24.
      {"UTC+05:30: half hours at both ends", 330, 31},
      {"UTC-05:00: hours 30 to 53", -300, 41.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GaugeReadOptions options;
    options.utcOffsetMinutes = c.offset;
    const ObservedSeries series = ParseObservedText(text, "q.txt", options, 96, kJuly1);
    ASSERT_EQ(series.step, CompareStep::Daily);
    ASSERT_EQ(series.days.size(), 1u);
    // A day's mean weights each simulated hour by the share of it that the day covers. Rounding
    // the day to whole hours would give 30.5 or 31.5 at UTC+05:30 in place of 31.
    EXPECT_DOUBLE_EQ(SimulatedSteps(series, simulated)[0], c.mean);
  }
}

TEST(ObservedSteps, DailyFitOverSimulatedDailyMeans) {
  // Simulated: days of means 1, 2, 9, 3 with hours above and below the mean; the
  // day of the missing value (9) is left out. Observed 1.5, 2, 2.5: errors -0.5, 0,
  // 0.5 against a spread of 0.5, so NSE 0; r = 1, alpha = sqrt(2 / 0.5) = 2,
  // beta = 1, so KGE 0.
  const double means[] = {1, 2, 9, 3};
  std::vector<double> simulated;
  for (double mean : means) {
    // Twelve hours lie 0.25 below the mean and twelve above, so each day averages exactly to its
    // value in means. A fit taken over hours in place of daily means would see this ripple and
    // miss the numbers expected below.
    for (int h = 0; h < 24; ++h) simulated.push_back(mean + (h % 2 ? 0.25 : -0.25));
  }
  const ObservedSeries series = ParseObservedText(
      GrdcDaily("Catchment area (km\xB2):", "# Unit of measure:  m\xB3/s", kFiveDays), "q.txt",
      GaugeReadOptions{}, 96, kJuly1);
  EXPECT_EQ(series.rowsOutsideRun, 1);  // June 30
  EXPECT_EQ(series.missingValues, 1);
  ASSERT_EQ(series.days.size(), 4u);
  EXPECT_EQ(series.values[0], 1.5);  // every hour of the day carries its mean
  // Index 47 is the last hour of July 2 and index 48 the first of July 3, so these two checks pin
  // the boundary between days.
  EXPECT_EQ(series.values[47], 2);
  EXPECT_TRUE(std::isnan(series.values[48]));
  const FitMetrics fit = CompareWithObserved(simulated, series);
  // Steps counts the days compared, and hours the time they cover: 3 x 24 = 72. The missing day is
  // in neither.
  EXPECT_EQ(fit.steps, 3);
  EXPECT_EQ(fit.hours, 72);
  EXPECT_NEAR(fit.nse, 0, 1e-12);
  EXPECT_NEAR(fit.correlation, 1, 1e-12);
  EXPECT_NEAR(fit.variability, 2, 1e-12);
  EXPECT_NEAR(fit.bias, 1, 1e-12);
  // KGE is 1 - sqrt((r - 1)^2 + (alpha - 1)^2 + (beta - 1)^2), here 1 - sqrt(0 + 1 + 0) = 0.
  EXPECT_NEAR(fit.kge, 0, 1e-12);
  // Simulated 1 + 2 + 3 and observed 1.5 + 2 + 2.5 both sum to 6, so the volume error vanishes
  // although single days differ.
  EXPECT_NEAR(fit.pbiasPercent, 0, 1e-10);
  EXPECT_EQ(fit.observedPeak.hour, 96);  // both peaks on July 4, dated by its last hour
  EXPECT_EQ(fit.peakTimingHours, 0);

  // Calibrating on the first two days keeps only the days wholly before the split.
  const ObservedSeries early = ObservedWithin(series, 0, 60);
  EXPECT_EQ(CompareWithObserved(simulated, early).steps, 2);
}

TEST(ObservedSteps, UsgsDailyValuesGrdcHoursAndCsvWithDecimalCommas) {
  GaugeReadOptions eastern;
  eastern.utcOffsetMinutes = -300;
  // In minutes from the run's start, March 14 EST runs from 300 to 1740 and fits into 48 hours
  // (2880 minutes). March 13 starts at -1140 and March 15 ends at 3180, so both are dropped as
  // outside the run.
  const ObservedSeries daily = ParseObservedText(kUsgsDaily, "dv.rdb", eastern, 48, kMarch14);
  ASSERT_EQ(daily.days.size(), 1u);  // March 14 EST: 05:00 UTC to 05:00 on March 15
  EXPECT_EQ(daily.days[0].beginMinute, 300);
  EXPECT_NEAR(daily.days[0].value, 3600 * kCubicFoot, 1e-9);
  EXPECT_EQ(daily.record.column, "149291_00060_00003");
  EXPECT_EQ(daily.rowsOutsideRun, 2);
  // Counted over the rows used in the run. The row of March 15 is provisional too, but it lies
  // outside and does not count.
  EXPECT_EQ(daily.provisionalValues, 1);

  // GRDC's sub-daily values end at their stamps, here in CET.
  GaugeReadOptions central;
  central.utcOffsetMinutes = 60;
  // At UTC+01:00 the stamps 02:00 and 03:00 are 01:00 and 02:00 UTC, the ends of hours 1 and 2.
  const ObservedSeries hourly = ParseObservedText(
      "YYYY-MM-DD;hh:mm; Value\r\n2020-07-01;02:00;  5.000\r\n2020-07-01;03:00;  6.000\r\n",
      "q.txt", central, 24, kJuly1);
  EXPECT_EQ(hourly.step, CompareStep::Hourly);
  EXPECT_EQ(hourly.values[0], 5);
  EXPECT_EQ(hourly.values[1], 6);
  EXPECT_EQ(RecordText(hourly), "GRDC in m3/s, hourly values, times in UTC+01:00");

  // A unit given in the options says what the CSV numbers are in; they are divided by 1000 here,
  // so 1500,5 l/s becomes 1.5005 m3/s.
  GaugeReadOptions litres;
  litres.unit = "l/s";
  // One file mixes a time stamp with bare hour numbers, a quoted number with an unquoted one, and
  // ends on the word NaN. The value column is found although its header is not an English word.
  const ObservedSeries csv = ParseObservedText(
      "Zeit;Abfluss\r\n2020-07-01 01:00;1500,5\r\n2;\"2500\"\r\n3;NaN\r\n", "q.csv", litres, 24, kJuly1);
  EXPECT_DOUBLE_EQ(csv.values[0], 1.5005);
  EXPECT_DOUBLE_EQ(csv.values[1], 2.5);
  EXPECT_TRUE(std::isnan(csv.values[2]));
  EXPECT_EQ(csv.column, "Abfluss");
}

// Hour numbers far beyond any run, up to the largest a 64-bit integer holds, are rows
// outside the run, skipped and counted, not minutes that overflow.
TEST(ObservedSteps, CsvHourNumbersFarOutsideTheRunAreSkipped) {
  // An hour above 153722867280912930 no longer fits a signed 64-bit integer once multiplied by 60,
  // so both large numbers must be compared with the run as hours first. The row for hour 2 comes
  // after them to show that skipping a row does not end the reading.
  const ObservedSeries csv = ParseObservedText(
      "hour,discharge\n1,5\n888888888888888882,7\n-9223372036854775807,8\n2,6\n", "q.csv",
      GaugeReadOptions{}, 24, kJuly1);
  EXPECT_EQ(csv.values[0], 5);
  EXPECT_EQ(csv.values[1], 6);
  EXPECT_EQ(csv.rowsOutsideRun, 2);
}

// ---------------------------------------------------------------------------
// Older GRDC files, CSV variants, time zones.

// An older GRDC daily file, Latin-1 with CR LF: Original, Calculated and Flag.
std::string GrdcOriginalCalculated(const std::vector<std::string>& data) {
  // These files have two value columns and no column called Value, so the reader has to choose.
  // Both carry data for the same days, and the Flag column must not be taken for a discharge.
  std::vector<std::string> lines = {
      "# Title:                 GRDC STATION DATA FILE",
      "# GRDC-No.:              6731100",
      "# River:                 SAUER",
      "# Station:               D\xDC" "DELINGEN",
      "# Catchment area (km\xB2):      356.0",
      "# Unit of measure:                  m\xB3/s",
      "# Table Header:",
      "#     YYYY-MM-DD - Date",
      "#     hh:mm      - Time",
      "#     Original   - original (provided) data",
      "#     Calculated - GRDC calculated data",
      "#     Flag       - percentage of valid values used for calculation from daily data",
      "# DATA",
      "YYYY-MM-DD;hh:mm; Original; Calculated; Flag"};
  lines.insert(lines.end(), data.begin(), data.end());
  return CrLf(lines);
}

TEST(GaugeRecords, GrdcOriginalReadUnlessItHoldsNoValueThenCalculated) {
  // Original is missing on both days, so the column as a whole holds nothing.
  const std::string calculatedOnly = GrdcOriginalCalculated(
      {"2020-07-01;--:--;   -999.000;      1.500;   100", "2020-07-02;--:--;   -999.000;      2.000;   100"});
  // Original has a number on the first day and none on the second, where Calculated has 2.000.
  const std::string both = GrdcOriginalCalculated(
      {"2020-07-01;--:--;      1.400;      1.500;   100", "2020-07-02;--:--;   -999.000;      2.000;   100"});
  GaugeReadOptions calculated;
  calculated.column = "Calculated";
  struct Case {
    const char* name;
    std::string text;
    GaugeReadOptions options;
    const char* column;
    double first, second;  // NaN: missing
  };
  // The choice is made once for the whole column and not row by row. In the second case July 2
  // stays missing although Calculated has a value there; filling it in would mix two kinds of data
  // in one series. A column asked for by name overrides the choice.
  const std::vector<Case> cases = {
      {"Original empty: Calculated", calculatedOnly, {}, "Calculated", 1.5, 2.0},
      {"Original holds values: Original", both, {}, "Original", 1.4, kNaN},
      {"Calculated asked for", both, calculated, "Calculated", 1.5, 2.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const GaugeRecord record = ParseGaugeRecord(c.text, "q.txt", c.options, kJuly1);
    EXPECT_EQ(record.format, GaugeFormat::Grdc);
    EXPECT_EQ(record.column, c.column);
    EXPECT_EQ(record.station.name, "D\xC3\x9C" "DELINGEN");
    ASSERT_EQ(record.values.size(), 2u);
    EXPECT_EQ(record.step, RecordStep::Daily);
    // A NaN expectation needs its own branch, since comparing NaN with == is false even when both
    // sides are missing.
    EXPECT_TRUE(std::isnan(c.first) ? std::isnan(record.values[0].value) : record.values[0].value == c.first);
    EXPECT_TRUE(std::isnan(c.second) ? std::isnan(record.values[1].value) : record.values[1].value == c.second);
  }
  // Takes the fallback through to the run, to show that the chosen column also feeds the days
  // compared and not just the parsed record.
  const ObservedSeries series = ParseObservedText(calculatedOnly, "q.txt", GaugeReadOptions{}, 72, kJuly1);
  ASSERT_EQ(series.days.size(), 2u);
  EXPECT_EQ(series.days[1].value, 2.0);
}

TEST(GaugeRecords, CsvStampsSeparatorsAndDailyRecords) {
  // Names the fourth column of a table whose third, with the value 99, must be passed over.
  GaugeReadOptions named;
  named.column = "Abfluss";
  struct Case {
    const char* name;
    std::string text;
    GaugeReadOptions options;
    std::vector<double> hours;  // the values of hours 1, 2, 3 (NaN: none)
    const char* column;
    const char* zone;
  };
  // Stamps are brought to UTC before they are matched: 05:00+02:00 is 03:00 UTC, hour 3, and
  // 22:00-05:00 on June 30 is the same hour. 01:00+01:00 is 00:00 UTC, the start of the run and so
  // the end of no hour in it; its 0 must appear nowhere. Zone tells how times were read: the
  // offset in force, the stamps' own offsets, or plain run hours. Decimal commas are accepted
  // where semicolons or tabs separate the fields.
  const std::vector<Case> cases = {
      {"ISO 8601 with T", "time,q\n2020-07-01T01:00,1\n2020-07-01T02:00:00,2\n", {}, {1, 2, kNaN}, "q", "UTC+00:00"},
      {"ISO 8601 with Z", "time,q\n2020-07-01T02:00Z,2\n", {}, {kNaN, 2, kNaN}, "q", "own offsets"},
      {"ISO 8601 with +02:00", "time,q\n2020-07-01T05:00+02:00,3\n2020-07-01T01:00+01:00,0\n", {}, {kNaN, kNaN, 3}, "q", "own offsets"},
      {"ISO 8601 with -05:00", "time,q\n2020-06-30T22:00-05:00,3\n", {}, {kNaN, kNaN, 3}, "q", "own offsets"},
      {"DD.MM.YYYY HH:MM", "Zeit;Abfluss\n01.07.2020 01:00;1,5\n01.07.2020 03:00;3\n", {}, {1.5, kNaN, 3}, "Abfluss", "UTC+00:00"},
      {"date and time in two fields", "Datum;Uhrzeit;Abfluss\n01.07.2020;01:00;1,5\n2020-07-01;02:00:00;2\n", {}, {1.5, 2, kNaN}, "Abfluss", "UTC+00:00"},
      {"date and time, column named", "Datum;Uhrzeit;Pegel;Abfluss\n01.07.2020;03:00;99;3\n", named, {kNaN, kNaN, 3}, "Abfluss", "UTC+00:00"},
      {"tab-separated", "Zeit\tAbfluss\n2020-07-01 01:00\t1,5\n2\t2\n", {}, {1.5, 2, kNaN}, "Abfluss", "UTC+00:00"},
      {"tab-separated hours", "hour\tq\n1\t4\n3\t6\n", {}, {4, kNaN, 6}, "q", "run hours"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ObservedSeries series = ParseObservedText(c.text, "q.csv", c.options, 24, kJuly1);
    ASSERT_EQ(series.step, CompareStep::Hourly);
    for (std::size_t k = 0; k < c.hours.size(); ++k) {
      // Hours without a row must be NaN. A 0 there would look like a dry river and enter the fit.
      if (std::isnan(c.hours[k])) {
        EXPECT_TRUE(std::isnan(series.values[k])) << "hour " << k + 1;
      } else {
        EXPECT_DOUBLE_EQ(series.values[k], c.hours[k]) << "hour " << k + 1;
      }
    }
    EXPECT_EQ(series.column, c.column);
    EXPECT_EQ(series.record.zone, c.zone);
  }

  // Daily means: a date alone, against the simulated daily means of its day.
  GaugeReadOptions central;
  central.utcOffsetMinutes = 60;
  // The two dates are written in different styles on purpose. In minutes from the start, July 1
  // runs from -60 to 1380 and is left out, July 2 from 1380 to 2820.
  const ObservedSeries daily =
      ParseObservedText("Datum;Tagesmittel\n01.07.2020;4,5\n2020-07-02;5\n", "d.csv", central, 72, kJuly1);
  ASSERT_EQ(daily.step, CompareStep::Daily);
  ASSERT_EQ(daily.days.size(), 1u);  // July 1 from 23:00 UTC on June 30 reaches outside the run
  EXPECT_EQ(daily.days[0].beginMinute, 23 * 60);
  EXPECT_EQ(daily.days[0].endMinute, 47 * 60);
  EXPECT_EQ(daily.days[0].value, 5);
  EXPECT_EQ(daily.rowsOutsideRun, 1);
  EXPECT_EQ(RecordText(daily), "CSV in m3/s, daily means against the simulated daily means, days in UTC+01:00");
}

// Local times in Europe/Luxembourg: CET (UTC+01:00) in winter, CEST (UTC+02:00) in
// summer. On 2021-03-28 the clocks went from 02:00 to 03:00 (01:00 UTC); on
// 2021-10-31 from 03:00 back to 02:00 (01:00 UTC), so that 02:00 to 03:00 came twice.
TEST(GaugeRecords, LocalTimesAcrossTheClockChanges) {
  // Named zones need the tz library. Without it the test is reported as skipped, not as failed.
  if (!TimeZonesBuilt()) GTEST_SKIP() << "built without the date/tz library";
  GaugeReadOptions luxembourg;
  luxembourg.timeZone = "Europe/Luxembourg";
  struct Case {
    const char* name;
    std::string text;
    CivilDate start;
    std::vector<std::pair<int, double>> hours;  // run hour, value
  };
  // A local time that comes twice is settled by the order of rows: the first 02:00 is CEST, 00:00
  // UTC, and the second is CET, 01:00 UTC. Where it stands just once it is taken as the earlier,
  // so the last case fills hour 24 and leaves hour 25 empty. In spring 01:00 CET and 03:00 CEST
  // are neighbouring hours, 24 and 25, with no gap between them.
  const std::vector<Case> cases = {
      // Hour 24 of a run from March 27 ends at 00:00 UTC on the 28th, 01:00 CET.
      {"spring: 01:00 CET, then 03:00 and 04:00 CEST",
       "Zeit;Abfluss\n28.03.2021 00:00;1\n28.03.2021 01:00;2\n28.03.2021 03:00;3\n28.03.2021 04:00;4\n",
       {2021, 3, 27}, {{23, 1}, {24, 2}, {25, 3}, {26, 4}}},
      // Hour 23 of a run from October 30 ends at 23:00 UTC, 01:00 CEST on the 31st.
      {"autumn: 02:00 CEST, then 02:00 CET",
       "time,q\n2021-10-31 01:00,1\n2021-10-31 02:00,2\n2021-10-31 02:00,3\n2021-10-31 03:00,4\n",
       {2021, 10, 30}, {{23, 1}, {24, 2}, {25, 3}, {26, 4}}},
      {"autumn in two fields, the repeated hour alone",
       "Datum\tZeit\tQ\n31.10.2021\t02:00\t2\n31.10.2021\t03:00\t4\n", {2021, 10, 30}, {{24, 2}, {26, 4}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ObservedSeries series = ParseObservedText(c.text, "q.csv", luxembourg, 48, c.start);
    for (const auto& [hour, value] : c.hours) EXPECT_EQ(series.values[std::size_t(hour - 1)], value) << hour;
    // Counts the hours that hold a value, so that a row placed in a wrong or an additional hour is
    // noticed and not just the listed hours checked.
    std::int64_t held = 0;
    for (double v : series.values) held += !std::isnan(v);
    EXPECT_EQ(held, std::int64_t(c.hours.size()));
    EXPECT_EQ(RecordText(series), "CSV in m3/s, hourly values, times in Europe/Luxembourg");
  }

  // Days of 23 and 25 hours, from local midnight to local midnight.
  struct Day {
    const char* name;
    std::string text;
    CivilDate start;
    std::int64_t begin, end;  // minutes from the run's start
  };
  // March 28 runs from minute 1380 to 2760, which is 23 hours, and October 31 from 1320 to 2820,
  // which is 25. Adding a fixed 1440 minutes to the beginning would miss both ends. The GRDC case
  // shows that its daily rows follow the same rule as dates in CSV.
  const std::vector<Day> days = {
      {"spring: 23:00 UTC to 22:00 UTC", "d,q\n2021-03-28,7\n", {2021, 3, 27}, 23 * 60, 46 * 60},
      {"autumn: 22:00 UTC to 23:00 UTC", "d,q\n2021-10-31,7\n", {2021, 10, 30}, 22 * 60, 47 * 60},
      {"GRDC daily means", "YYYY-MM-DD;hh:mm; Value\r\n2021-10-31;--:--;  7.000\r\n", {2021, 10, 30}, 22 * 60, 47 * 60},
  };
  for (const Day& d : days) {
    SCOPED_TRACE(d.name);
    const ObservedSeries series = ParseObservedText(d.text, "d.csv", luxembourg, 72, d.start);
    ASSERT_EQ(series.days.size(), 1u);
    EXPECT_EQ(series.days[0].beginMinute, d.begin);
    EXPECT_EQ(series.days[0].endMinute, d.end);
  }
}

TEST(GaugeRecords, UsgsDailyValuesAreTheSitesLocalDays) {
  // Without a zone: days of UTC, with a warning.
  const GaugeRecord plain = ParseGaugeRecord(kUsgsDaily, "dv.rdb", GaugeReadOptions{}, kMarch14);
  ASSERT_EQ(plain.warnings.size(), 1u);
  // rfind with position 0 can match at the very start alone, so this tests for a prefix and leaves
  // the rest of the wording free.
  EXPECT_EQ(plain.warnings[0].rfind("dv.rdb: USGS daily values are days of the site's local time", 0), 0u)
      << plain.warnings[0];
  GaugeReadOptions eastern;
  eastern.utcOffsetMinutes = -300;
  // Any stated zone settles what the days are, so a fixed offset is enough to silence the warning.
  EXPECT_TRUE(ParseGaugeRecord(kUsgsDaily, "dv.rdb", eastern, kMarch14).warnings.empty());
  // Placed after the checks that need no named zone, so those still run in a build without the
  // library.
  if (!TimeZonesBuilt()) GTEST_SKIP() << "built without the date/tz library";
  // In America/New_York March 14, 2021 had 23 hours: 05:00 UTC to 04:00 UTC.
  GaugeReadOptions newYork;
  newYork.timeZone = "America/New_York";
  const ObservedSeries series = ParseObservedText(kUsgsDaily, "dv.rdb", newYork, 48, kMarch14);
  EXPECT_TRUE(series.record.warnings.empty());
  ASSERT_EQ(series.days.size(), 1u);
  EXPECT_EQ(series.days[0].beginMinute, 5 * 60);
  // With the fixed offset of -300 the same day would end at 29 * 60. The named zone knows the
  // change to EDT and ends it an hour earlier.
  EXPECT_EQ(series.days[0].endMinute, 28 * 60);
  EXPECT_NE(RecordText(series).find(", days in America/New_York"), std::string::npos) << RecordText(series);
}

// ---------------------------------------------------------------------------
// Refusals, each naming the file and, where there is one, the line.

TEST(GaugeRecords, BadRecordsStopWithFileAndLineNamed) {
  const std::string usgsHead =
      "agency_cd\tsite_no\tdatetime\ttz_cd\t1_00060\t1_00060_cd\n5s\t15s\t20d\t6s\t14n\t10s\n";
  struct Case {
    const char* name;
    std::string text;
    GaugeReadOptions options;
    // A part of the message that must occur in it, not the whole text, so the advice that follows
    // can be reworded without touching the table.
    const char* message;
  };
  GaugeReadOptions feet;
  feet.unit = "furlong/fortnight";
  GaugeReadOptions offset;
  offset.utcOffsetMinutes = 60;
  // Each text breaks one rule and is otherwise readable, so the message shows which check stopped
  // it. Some need working out: 03:00 at UTC+00:30 is 02:30 UTC and ends no hour; at UTC+01:00 July
  // 1 begins an hour before the run; "2,2;5" splits at the comma, leaving '2;5' as the value; and
  // 2020-07-01 and 01.07.2020 are one day in two spellings, found because days are compared by
  // their end in UTC.
  const std::vector<Case> cases = {
      {"GRDC value", "YYYY-MM-DD;hh:mm; Value\n2020-07-01;--:--;  1.5x\n", {}, "r: line 2: '1.5x' is not a discharge."},
      {"GRDC date", "YYYY-MM-DD;hh:mm; Value\n2020-07-32;--:--;  1\n", {}, "r: line 2: '2020-07-32' is no date"},
      {"GRDC daily among times", "YYYY-MM-DD;hh:mm; Value\n2020-07-01;01:00;1\n2020-07-01;--:--;1\n", {}, "r: line 3: a daily mean among values with times of day."},
      {"GRDC day twice", "YYYY-MM-DD;hh:mm; Value\n2020-07-01;--:--;1\n2020-07-01;--:--;2\n", {}, "r: line 3: the day 2020-07-01 was given on line 2 already."},
      {"GRDC unit", "# GRDC-No.: 1\n# Unit of measure: hectares\nYYYY-MM-DD;hh:mm; Value\n2020-07-01;--:--;1\n", {}, "r: line 2: the unit 'hectares'"},
      // UDUNITS-2 cannot parse this one (its lexer leaks a few bytes on it, which the
      // sanitizers' suppression file names).
      {"GRDC unit unparsable", "# GRDC-No.: 1\n# Unit of measure: m\xB3/0s\nYYYY-MM-DD;hh:mm; Value\n2020-07-01;--:--;1\n", {}, "r: line 2: the unit 'm3/0s': unknown unit \"m3/0s\""},
      {"unknown unit asked for", "time,q\n1,2\n", feet, "r: the unit 'furlong/fortnight'"},
      {"USGS zone", usgsHead + "USGS\t1\t2020-07-01 01:00\tXST\t5\tA\n", {}, "r: line 3: 'XST' is no time zone"},
      {"USGS number", usgsHead + "USGS\t1\t2020-07-01 01:00\tUTC\t5.5.5\tA\n", {}, "r: line 3: '5.5.5' is not a discharge."},
      {"USGS format line", "agency_cd\tsite_no\tdatetime\t1_00060\nUSGS\t1\t2020-07-01\t5\n", {}, "r: line 2: the column-format line"},
      {"USGS two sites", usgsHead + "USGS\t1\t2020-07-01 01:00\tUTC\t5\tA\nUSGS\t2\t2020-07-01 02:00\tUTC\t5\tA\n", {}, "r: line 4: site 2 after site 1"},
      {"USGS offset and zone", usgsHead + "USGS\t1\t2020-07-01 01:00\tUTC\t5\tA\n", offset, "--observed-utc-offset: r gives the zone of every row (tz_cd)."},
      {"USGS no discharge", "agency_cd\tsite_no\tdatetime\t1_00065\n5s\t15s\t20d\t14n\n", {}, "r: line 1: no column of discharge (parameter 00060)"},
      {"step not dividing the hour", usgsHead + "USGS\t1\t2020-07-01 01:00\tUTC\t5\tA\nUSGS\t1\t2020-07-01 01:07\tUTC\t5\tA\n", {}, "r: values 7 minutes apart do not divide the hour."},
      {"CSV comma decimals with commas", "time,q\n1,2\n2,2;5\n", {}, "r: line 3: '2;5' is not a discharge in m3/s."},
      {"nothing in the run", "time,q\n30,2\n", {}, "r holds no observed value within the run's hours 1 to 24 (2020-07-01 00:00 to 2020-07-02 00:00 UTC)."},
      {"hourly off the hour", "time,q\n2020-07-01 03:00,2\n", [] { GaugeReadOptions o; o.utcOffsetMinutes = 30; return o; }(), "r: line 2: the value ends at 2020-07-01 02:30 UTC, which is no end of an hour of the run."},
      {"day partly outside", "YYYY-MM-DD;hh:mm; Value\n2020-07-01;--:--;1\n", offset, "a day counts when the run covers all of it"},
      {"every value missing", "YYYY-MM-DD;hh:mm; Value\n2020-07-01;--:--;-999.000\n", {}, "r: every value of column 'Value' is missing"},
      {"CSV stamp unreadable", "time,q\n2020-07-01 1:00,2\n", {}, "r: line 2: '2020-07-01 1:00' is no hour number, time stamp"},
      {"CSV dotted stamp with T", "time,q\n01.07.2020T01:00,2\n", {}, "r: line 2: '01.07.2020T01:00' is no hour number"},
      {"CSV stamp off the hour", "time,q\n2020-07-01T01:30,2\n", {}, "r: line 2: '2020-07-01T01:30' is no full hour"},
      {"CSV own offset and an offset given", "time,q\n2020-07-01T01:00+01:00,2\n", offset, "r: line 2: '2020-07-01T01:00+01:00' gives its own offset from UTC"},
      {"CSV bad own offset", "time,q\n2020-07-01T01:00+1:00,2\n", {}, "r: line 2: '2020-07-01T01:00+1:00' is no hour number"},
      {"CSV daily among hourly", "time,q\n2020-07-01 01:00,2\n2020-07-01,3\n", {}, "r: line 3: a date alone (a daily mean) among hourly values."},
      {"CSV hourly among daily", "time,q\n2020-07-01,3\n5,2\n", {}, "r: line 3: an hourly value among daily means"},
      {"CSV day twice", "time,q\n2020-07-01,3\n01.07.2020,3\n", {}, "r: line 3: the day ending 2020-07-02 00:00 UTC was given on line 2 already."},
      {"CSV time field", "d;t;q\n2020-07-01;01:00;3\n2020-07-01;1 Uhr;3\n", {}, "r: line 3: '1 Uhr' is no time of day HH:MM."},
      {"CSV date field", "d;t;q\n2020-07-01;01:00;3\n1;01:00;3\n", {}, "r: line 3: '1' is no date (YYYY-MM-DD or DD.MM.YYYY) before the time of day."},
      {"CSV value column missing", "d;t;q\n2020-07-01;01:00;3\n2020-07-01;02:00\n", {}, "r: line 3: the row has 2 fields; the discharge is field 3."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The name "r" is passed as the file, which is why the expected messages begin with it. The
    // run has 24 hours, so the row for hour 30 leaves nothing to compare.
    const std::string text = StopText([&] { ParseObservedText(c.text, "r", c.options, 24, kJuly1); });
    EXPECT_NE(text.find(c.message), std::string::npos) << text;
  }
  // An if and not a skip, because the checks of offsets and format names further down need no time
  // zones and must run in every build.
  if (TimeZonesBuilt()) {
    GaugeReadOptions luxembourg;
    luxembourg.timeZone = "Europe/Luxembourg";
    GaugeReadOptions atlantis;
    atlantis.timeZone = "Europe/Atlantis";
    const std::vector<Case> zoned = {
        {"the skipped spring hour", "time,q\n2021-03-28 01:00,1\n2021-03-28 02:00,2\n", luxembourg,
         "r: line 3: 2021-03-28 02:00 never happened in Europe/Luxembourg: the clocks went forward at 2021-03-28 01:00 UTC"},
        {"the repeated autumn hour three times", "time,q\n2021-10-31 02:00,1\n2021-10-31 02:00,2\n2021-10-31 02:00,3\n", luxembourg,
         "r: line 4: 2021-10-31 01:00 UTC was given on line 3 already."},
        {"USGS zone and tz_cd", usgsHead + "USGS\t1\t2020-07-01 01:00\tUTC\t5\tA\n", luxembourg,
         "--observed-timezone: r gives the zone of every row (tz_cd)."},
        {"unknown zone", "time,q\n2020-07-01 01:00,1\n", atlantis, "--observed-timezone: 'Europe/Atlantis' is no time zone"},
    };
    for (const Case& c : zoned) {
      SCOPED_TRACE(c.name);
      const std::string text = StopText([&] { ParseObservedText(c.text, "r", c.options, 24, CivilDate{2021, 3, 27}); });
      EXPECT_NE(text.find(c.message), std::string::npos) << text;
    }
  }
  int minutes = 0;
  // In turn: an hour of one digit, more than the 14 hours allowed, no sign, 60 minutes, and a dash
  // for the colon.
  for (const char* bad : {"+1:00", "+15:00", "01:00", "+01:60", "+01-00"}) {
    EXPECT_FALSE(ReadUtcOffset(bad, minutes)) << bad;
  }
  ASSERT_TRUE(ReadUtcOffset("-03:30", minutes));
  // The sign covers the minutes as well: -(3 * 60 + 30) = -210, where -3 * 60 + 30 would give
  // -150.
  EXPECT_EQ(minutes, -210);
  EXPECT_EQ(UtcOffsetText(-210), "UTC-03:30");
  ASSERT_TRUE(ReadUtcOffset("+14:00", minutes));
  // The largest offset tested as valid, 14 * 60 minutes; +15:00 above is refused.
  EXPECT_EQ(minutes, 840);
  // Starts as Detect so that the Usgs found at the end must have been written by ReadGaugeFormat.
  GaugeFormat format = GaugeFormat::Detect;
  EXPECT_FALSE(ReadGaugeFormat("xml", format));
  EXPECT_TRUE(ReadGaugeFormat("usgs", format));
  EXPECT_EQ(format, GaugeFormat::Usgs);
}

}  // namespace

}  // namespace runoff
