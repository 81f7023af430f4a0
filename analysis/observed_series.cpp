/*
 * Turns a parsed gauge record into a series aligned with the run and compares simulated discharge
 * with it. MatchRecord starts from an all-NaN hourly series, and one of three matchers fills it
 * according to the record's step, counting what it skips. Daily records also keep a list of days,
 * and that list, not the hourly values, is what their comparison uses. ObservedSteps and
 * SimulatedSteps then yield two vectors of equal length and order for CompareSeries, and
 * CompareWithObserved converts day numbers back to run hours.
 */
#include "observed_series.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "gauge_record_text.h"
#include "stop.h"

namespace runoff {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

void MatchHourly(const GaugeRecord& record, std::int64_t startMinute, ObservedSeries& series) {
  const std::int64_t hours = std::int64_t(series.values.size());
  for (const RecordValue& v : record.values) {
    const std::int64_t distance = v.endMinute - startMinute;
    // Tested before the range, so a value off the full hour stops the match even when it lies
    // outside the run.
    if (distance % 60 != 0) {
      StopAtLine(record.label, v.line, "the value ends at " + MinuteStamp(v.endMinute) +
                                           " UTC, which is no end of an hour of the run.");
    }
    // A value ending 60 minutes after the start is hour 1, stored at index 0; one ending exactly
    // at the start belongs to the hour before the run and is counted as outside.
    const std::int64_t hour = distance / 60;
    if (hour < 1 || hour > hours) {
      ++series.rowsOutsideRun;
      continue;
    }
    series.values[std::size_t(hour - 1)] = v.value;
    series.missingValues += std::isnan(v.value);
    series.provisionalValues += v.provisional;
  }
}

// Each value in the hour (start, end] that holds its stamp; an hour is complete when
// it holds a value for every step.
void MatchSubHourly(const GaugeRecord& record, std::int64_t startMinute, ObservedSeries& series) {
  const std::int64_t hours = std::int64_t(series.values.size());
  // Completeness is judged by count alone, so the step has to divide 60 evenly: 15 minutes gives 4
  // values per hour.
  const int perHour = 60 / record.stepMinutes;
  struct Hour {
    double sum = 0;
    int values = 0;
  };
  std::map<std::int64_t, Hour> filled;
  for (const RecordValue& v : record.values) {
    const std::int64_t distance = v.endMinute - startMinute;
    // Rounding up puts a stamp on the full hour into the hour it closes: with 15-minute steps, 15
    // to 60 give hour 1 and 75 gives hour 2. Stamps at or before the start become 0 and fall
    // outside.
    const std::int64_t hour = distance > 0 ? (distance + 59) / 60 : 0;
    if (hour < 1 || hour > hours) {
      ++series.rowsOutsideRun;
      continue;
    }
    Hour& h = filled[hour];
    series.provisionalValues += v.provisional;
    if (std::isnan(v.value)) {
      ++series.missingValues;
      // With 4 values per hour, three good ones and one missing end at 3 - 5 = -2, which cannot be
      // mistaken for a full 4.
      h.values -= perHour + 1;  // never complete
      continue;
    }
    h.sum += v.value;  // in the order of the stamps
    ++h.values;
  }
  // Hours that no stamp fell into have no entry here: they stay NaN and are not counted as
  // incomplete.
  for (const auto& [hour, h] : filled) {
    if (h.values == perHour) {
      series.values[std::size_t(hour - 1)] = h.sum / perHour;
      ++series.averagedHours;
    } else {
      ++series.incompleteHours;
    }
  }
}

void MatchDaily(const GaugeRecord& record, std::int64_t startMinute, ObservedSeries& series) {
  const std::int64_t runMinutes = std::int64_t(series.values.size()) * 60;
  for (const RecordValue& v : record.values) {
    ObservedDay day;
    day.endMinute = v.endMinute - startMinute;
    day.beginMinute = day.endMinute - v.dayMinutes;
    day.value = v.value;
    // A day cut by either end of the run is dropped whole, since its mean could not be compared
    // with a full simulated day. This also keeps the indices below, and those in SimulatedSteps,
    // inside the run.
    if (day.beginMinute < 0 || day.endMinute > runMinutes) {
      ++series.rowsOutsideRun;
      continue;
    }
    series.missingValues += std::isnan(v.value);
    series.provisionalValues += v.provisional;
    // The start rounds up and the end rounds down. A day from minute 330 to 1770 fills indices 6
    // to 28; the half-covered hours at 5 and 29 get no value here but do count in SimulatedSteps.
    for (std::int64_t h = (day.beginMinute + 59) / 60; h < day.endMinute / 60; ++h) {
      series.values[std::size_t(h)] = v.value;  // the hours wholly inside the day
    }
    series.days.push_back(day);
  }
}

bool AnyValue(const std::vector<double>& values) {
  return std::any_of(values.begin(), values.end(), [](double v) { return !std::isnan(v); });
}

}  // namespace

ObservedSeries MatchRecord(const GaugeRecord& record, std::int64_t hours, const CivilDate& start) {
  ObservedSeries series;
  // A negative hour count gives an empty series, which ends in one of the stops below instead of a
  // huge allocation.
  series.values.assign(std::size_t(std::max<std::int64_t>(hours, 0)), kNaN);
  series.column = record.column;
  series.rows = record.rows;
  const std::int64_t startMinute = MidnightMinutes(start);
  switch (record.step) {
    case RecordStep::Hourly: MatchHourly(record, startMinute, series); break;
    case RecordStep::SubHourly: MatchSubHourly(record, startMinute, series); break;
    case RecordStep::Daily:
      series.step = CompareStep::Daily;
      MatchDaily(record, startMinute, series);
      break;
  }
  // Only the copy is emptied, so that later copies of the series stay small; the check below still
  // reads the values of the caller's record.
  series.record = record;
  series.record.values.clear();
  series.record.values.shrink_to_fit();
  const bool anyInRecord = std::any_of(record.values.begin(), record.values.end(),
                                       [](const RecordValue& v) { return !std::isnan(v.value); });
  // Comes before the check on the run's hours, because a record with nothing but missing values
  // would fail that one too and be blamed on its dates. An empty record passes on to it.
  if (!record.values.empty() && !anyInRecord) {
    Stop(record.label + ": every value of column '" + record.column +
         "' is missing (empty, a word, -999 or another negative); --observed-column chooses "
         "another column.");
  }
  if (!AnyValue(ObservedSteps(series))) {
    Stop(record.label + " holds no observed value within the run's hours 1 to " +
         std::to_string(hours) + " (" + MinuteStamp(startMinute) + " to " +
         MinuteStamp(startMinute + hours * 60) + " UTC" +
         (series.step == CompareStep::Daily ? "; a day counts when the run covers all of it" : "") +
         ").");
  }
  return series;
}

ObservedSeries ParseObservedText(std::string_view text, const std::string& label,
                                 const GaugeReadOptions& options, std::int64_t hours,
                                 const CivilDate& start) {
  return MatchRecord(ParseGaugeRecord(text, label, options, start), hours, start);
}

ObservedSeries ParseObservedText(std::string_view text, const std::string& label,
                                 const std::string& columnName, std::int64_t hours,
                                 const CivilDate& start) {
  GaugeReadOptions options;
  options.column = columnName;
  return ParseObservedText(text, label, options, hours, start);
}

ObservedSeries ReadObservedSeries(const std::string& path, const GaugeReadOptions& options,
                                  std::int64_t hours, const CivilDate& start) {
  return MatchRecord(ReadGaugeRecord(path, options, start), hours, start);
}

// Days are read from their own list because the hourly values repeat a day's mean over its hours.
// Missing days stay in as NaN, keeping the steps paired with those of SimulatedSteps.
std::vector<double> ObservedSteps(const ObservedSeries& observed) {
  if (observed.step == CompareStep::Hourly) return observed.values;
  std::vector<double> values;
  values.reserve(observed.days.size());
  for (const ObservedDay& day : observed.days) values.push_back(day.value);
  return values;
}

std::vector<double> SimulatedSteps(const ObservedSeries& observed,
                                   const std::vector<double>& simulatedHourly) {
  if (observed.step == CompareStep::Hourly) return simulatedHourly;
  std::vector<double> means;
  means.reserve(observed.days.size());
  for (const ObservedDay& day : observed.days) {
    double sum = 0, weight = 0;
    // Visits each hour the day touches, including partly covered ones, so simulatedHourly must
    // span the run the record was matched to. For minutes 330 to 1770 that is indices 5 to 29, the
    // first and last with share 0.5, giving a weight of 24.
    for (std::int64_t h = day.beginMinute / 60; h * 60 < day.endMinute; ++h) {
      const std::int64_t from = std::max(day.beginMinute, h * 60);
      const std::int64_t to = std::min(day.endMinute, h * 60 + 60);
      const double share = double(to - from) / 60;  // 1 for a whole hour
      sum += simulatedHourly[std::size_t(h)] * share;
      weight += share;
    }
    // Dividing by the summed shares instead of a fixed 24 suits whatever day length the record
    // gives.
    means.push_back(sum / weight);
  }
  return means;
}

std::int64_t StepHours(const ObservedSeries& observed) {
  return observed.step == CompareStep::Daily ? 24 : 1;
}

FitMetrics CompareWithObserved(const std::vector<double>& simulatedHourly,
                               const ObservedSeries& observed) {
  FitMetrics fit = CompareSeries(SimulatedSteps(observed, simulatedHourly), ObservedSteps(observed));
  if (observed.step == CompareStep::Hourly) return fit;
  // For daily steps the peak's hour arrives as a day number counted from 1, with 0 left as it is.
  // The end is rounded up to the hour holding it: minute 2880 gives hour 48, minute 1770 gives
  // hour 30.
  auto lastHour = [&](std::int64_t step) {
    return step > 0 ? (observed.days[std::size_t(step - 1)].endMinute + 59) / 60 : 0;
  };
  fit.hours = fit.steps * 24;
  fit.observedPeak.hour = lastHour(fit.observedPeak.hour);
  fit.simulatedPeak.hour = lastHour(fit.simulatedPeak.hour);
  // Recomputed from the converted hours: an observed peak on a day ending at hour 48 and a
  // simulated one at hour 72 give 24, positive when the simulation is late.
  fit.peakTimingHours = fit.steps > 0 ? fit.simulatedPeak.hour - fit.observedPeak.hour : 0;
  return fit;
}

ObservedSeries ObservedWithin(const ObservedSeries& observed, std::int64_t fromHour,
                              std::int64_t toHour) {
  // Values outside the window are blanked, not erased, so indices and day positions still line up
  // with the full simulated series. The record facts and counters remain those of the whole run.
  ObservedSeries part = observed;
  for (std::size_t k = 0; k < part.values.size(); ++k) {
    if (std::int64_t(k) < fromHour || std::int64_t(k) >= toHour) part.values[k] = kNaN;
  }
  for (ObservedDay& day : part.days) {
    if (day.beginMinute < fromHour * 60 || day.endMinute > toHour * 60) day.value = kNaN;
  }
  return part;
}

// Switches on the record's own step because hourly and sub-hourly records share
// CompareStep::Hourly.
std::string ComparisonText(const ObservedSeries& observed) {
  switch (observed.record.step) {
    case RecordStep::Hourly: return "hourly values";
    case RecordStep::SubHourly:
      return std::to_string(observed.record.stepMinutes) + "-minute values averaged into hours";
    case RecordStep::Daily: return "daily means against the simulated daily means";
  }
  return "";
}

std::string RecordText(const ObservedSeries& observed) {
  const GaugeRecord& record = observed.record;
  std::string text = std::string(GaugeFormatName(record.format)) + " in " + record.unit + ", " +
                     ComparisonText(observed);
  if (record.step == RecordStep::SubHourly) {
    text += " (" + std::to_string(observed.averagedHours) + " complete, " +
            std::to_string(observed.incompleteHours) + " incomplete left out)";
  }
  // Three zone values are markers that need their own wording; any other text is printed as it
  // stands.
  if (record.zone == "tz_cd") {
    text += ", local times in the zones of tz_cd";
  } else if (record.zone == "run hours") {
    text += ", run hours";
  } else if (record.zone == "own offsets") {
    text += ", times with their own offsets from UTC";
  } else {
    text += record.step == RecordStep::Daily ? ", days in " : ", times in ";
    text += record.zone;
  }
  if (observed.provisionalValues > 0) {
    text += ", " + std::to_string(observed.provisionalValues) + " provisional values";
  }
  return text;
}

std::string StepCountText(const ObservedSeries& observed, std::int64_t steps) {
  return std::to_string(steps) + (observed.step == CompareStep::Daily ? " days" : " hours");
}

}  // namespace runoff
