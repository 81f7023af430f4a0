// Observed discharge at a gauge set against a run's hours: a gauge record
// (gauge_record.h) matched to the run by its step.
//
// - Hourly records: each value on the run hour that ends at its stamp.
// - Records of shorter steps (15-minute values): averaged into the hours they
//   fill completely; a value belongs to the hour (start, end] that holds its stamp,
//   and an hour with a value missing is left out.
// - Daily records: each day whose 24 hours lie wholly inside the run, against the
//   mean of the simulated hours of that day (an hour that the day covers in part,
//   under an offset of half an hour, weighs by the minutes it shares).
//
// Hours count from 1 and are named by their end; discharge in m3/s. Values outside
// the run are skipped and counted. A record with no value inside the run stops.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fit_metrics.h"
#include "gauge_record.h"

namespace runoff {

enum class CompareStep { Hourly, Daily };

struct ObservedDay {
  std::int64_t beginMinute = 0;  // from 00:00 UTC of the run's first day
  std::int64_t endMinute = 0;
  double value = 0;              // m3/s; NaN when missing
};

struct ObservedSeries {
  GaugeRecord record;            // the file's facts; its values are not kept
  CompareStep step = CompareStep::Hourly;
  // Per run hour (hour k at index k - 1), the value the hour is set against: the
  // hour's own, its average, or the mean of the day that holds the whole hour; NaN
  // where there is none.
  std::vector<double> values;
  std::vector<ObservedDay> days;   // daily records: the days inside the run, in order
  std::string column;              // header of the values read
  std::int64_t rows = 0;           // data rows read
  std::int64_t rowsOutsideRun = 0;
  std::int64_t missingValues = 0;  // values inside the run that are missing
  std::int64_t provisionalValues = 0;  // inside the run
  std::int64_t averagedHours = 0;      // sub-hourly records: complete hours formed
  std::int64_t incompleteHours = 0;    // hours holding some values, but not all
};

// The record matched to a run of hours hours starting on start; stops when no value
// lies inside the run, or an hourly value does not end on a full hour of the run.
ObservedSeries MatchRecord(const GaugeRecord& record, std::int64_t hours, const CivilDate& start);

// Reads and matches a record.
ObservedSeries ParseObservedText(std::string_view text, const std::string& label,
                                 const GaugeReadOptions& options, std::int64_t hours,
                                 const CivilDate& start);
// The same, reading the values of columnName (empty: the format's own).
ObservedSeries ParseObservedText(std::string_view text, const std::string& label,
                                 const std::string& columnName, std::int64_t hours,
                                 const CivilDate& start);
ObservedSeries ReadObservedSeries(const std::string& path, const GaugeReadOptions& options,
                                  std::int64_t hours, const CivilDate& start);

// The values compared, one per step: per hour, or per day of the record.
std::vector<double> ObservedSteps(const ObservedSeries& observed);
// The simulated hourly series on the same steps: itself, or the daily means.
std::vector<double> SimulatedSteps(const ObservedSeries& observed,
                                   const std::vector<double>& simulatedHourly);
// Hours per step: 1 or 24.
std::int64_t StepHours(const ObservedSeries& observed);

// The fit of a simulated hourly series over the record's steps. For a daily record
// the steps are days, the hours count those the days cover, and each peak is dated
// by the last hour of its day.
FitMetrics CompareWithObserved(const std::vector<double>& simulatedHourly,
                               const ObservedSeries& observed);

// The observations of the hours in [fromHour, toHour) (from 0), NaN elsewhere; a
// day is kept only when all of it lies in them.
ObservedSeries ObservedWithin(const ObservedSeries& observed, std::int64_t fromHour,
                              std::int64_t toHour);

// "hourly values", "15-minute values averaged into hours" or "daily means against
// the simulated daily means": how the record was compared.
std::string ComparisonText(const ObservedSeries& observed);
// The record in a line: "GRDC in m3/s, daily means against the simulated daily
// means, days in UTC+00:00", with the hours left out and the provisional values.
std::string RecordText(const ObservedSeries& observed);
// "46 hours" or "2 days".
std::string StepCountText(const ObservedSeries& observed, std::int64_t steps);

}  // namespace runoff
