/*
 * Turns the time steps of rain files into one grid of mm/h for each hour of a run of whole UTC
 * days. Planning comes first: it orders the steps, refuses overlaps and gaps, and fixes the run's
 * start and length. The stream then points at the sources, plan and regrid, and each NextRainHour
 * call moves it on by one hour, loading the steps that the hour reaches and dropping those that
 * have ended. Loading also converts units, takes differences of running totals, and leaves step
 * means and missing shares on the stream for the check and the console text after the last hour.
 */
#include "hourly_rain.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "parameter_file.h"
#include "stop.h"

namespace runoff {

namespace {

// Takes a fraction, not a percentage: 0.123 gives "12.3 %".
std::string PercentText(double share) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f %%", 100.0 * share);
  return text;
}

std::string HoursText(double hours) {
  return FormatDegrees(hours) + (hours == 1.0 ? " hour" : " hours");
}

std::string Ranges(const std::vector<TimeInterval>& ranges) {
  std::string text;
  for (const TimeInterval& range : ranges) {
    if (!text.empty()) text += ", ";
    text += FormatUtcRange(range.start, range.end);
  }
  return text;
}

// The parts of [start, end) that `merged` (sorted, disjoint) leaves out.
std::vector<TimeInterval> Uncovered(const std::vector<TimeInterval>& merged, UtcSeconds start, UtcSeconds end) {
  std::vector<TimeInterval> gaps;
  UtcSeconds at = start;
  // `at` is the end of what is covered so far. Pieces [0, 6) and [12, 18) asked about [3, 24) move
  // it from 3 to 6, then to 18, and leave the gaps [6, 12) and [18, 24).
  for (const TimeInterval& piece : merged) {
    if (piece.end <= at) continue;
    // Relies on the sorting: no later piece can begin before `end` either.
    if (piece.start >= end) break;
    if (piece.start > at) gaps.push_back({at, piece.start});
    at = std::max(at, piece.end);
  }
  if (at < end) gaps.push_back({at, end});
  return gaps;
}

bool Covers(const std::vector<TimeInterval>& merged, UtcSeconds start, UtcSeconds end) {
  return Uncovered(merged, start, end).empty();
}

}  // namespace

// The order of the steps below matters: intervals are first corrected (convention, forecast
// stamps), then checked for length, overlap and sampling, then thinned to the usable ones, and
// only then is the run's period chosen from what they cover.
HourlyRainPlan PlanHourlyRain(const std::vector<RainSource>& sources, const HourlyRainOptions& options) {
  const RainAccumulation accumulation = options.steps.accumulation;
  const bool daily = accumulation == RainAccumulation::Daily;
  const bool forecast = accumulation == RainAccumulation::Forecast;
  std::vector<RainStepRef> all;
  for (std::size_t s = 0; s < sources.size(); ++s) {
    const RainSource& source = sources[s];
    if (source.encodedAccumulation != RainAccumulation::None && accumulation == RainAccumulation::None) {
      const bool fromDay = source.encodedAccumulation == RainAccumulation::Daily;
      Stop(source.path + ": the fields of " + source.variable + " are accumulated from " +
           (fromDay ? std::string("00 UTC of each day") : "the forecast's start " + FormatUtc(source.referenceTime) + " UTC") +
           " (its product definition); read them with " +
           AccumulationOptionText(source.encodedAccumulation));
    }
    // De-accumulation subtracts one stored value from the next, which gives rain only when the
    // values are amounts.
    if (accumulation != RainAccumulation::None && source.units.quantity != RainQuantity::Amount) {
      Stop(source.path + ": " + AccumulationOptionText(accumulation) +
           " needs amounts (such as m or kg m-2), not the rate \"" + source.unitsText + "\"");
    }
    for (std::size_t i = 0; i < source.intervals.size(); ++i) {
      // The step at the reference time itself (step 0) has accumulated nothing.
      if (forecast && source.hasReferenceTime && source.intervals[i].end <= source.referenceTime) continue;
      // A copy, because the planned interval may differ from the one the source holds.
      TimeInterval interval = source.intervals[i];
      // A product's amounts cover what its convention says, not the stamps' distance.
      if (accumulation == RainAccumulation::None && source.conventionLength > 0 &&
          interval.end - interval.start > source.conventionLength) {
        // Only the start moves. An hourly amount stamped every 6 hours turns from 00-06 into 05-06
        // and the next into 11-12, which lets the samples check below see that they do not touch.
        interval.start = interval.end - source.conventionLength;
      }
      all.push_back({static_cast<int>(s), static_cast<int>(i), interval});
    }
  }
  // A forecast file with nothing but its step 0 ends here too, as that step was skipped above. The
  // code below takes all.front() and all.size() - 1, so the list must not be empty.
  if (all.empty()) Stop("The rain files hold no time step");
  if (forecast) {
    // Accumulated from the base time, each step reaches from the stamp before it to its
    // own, whatever the files' step length; a repeated stamp keeps its own interval and
    // is refused below as given twice.
    std::stable_sort(all.begin(), all.end(), [](const RainStepRef& a, const RainStepRef& b) {
      // Sorted by the end alone, since the starts are about to be replaced.
      return a.interval.end < b.interval.end;
    });
    // Ends at 3, 6 and 12 hours give the steps 3-6 and 6-12. The first step has none before it, so
    // the loop stops short of it and its start is settled separately.
    for (std::size_t i = all.size() - 1; i > 0; --i) {
      if (all[i].interval.end != all[i - 1].interval.end) all[i].interval.start = all[i - 1].interval.end;
    }
    // With the reference time known the first step reaches back to it.
    const RainSource& first = sources[static_cast<std::size_t>(all.front().source)];
    // Steps that end at or before their source's reference time were left out above, so this
    // interval keeps a length above zero.
    if (first.hasReferenceTime) all.front().interval.start = first.referenceTime;
  }
  // Lengths are tested only now because the forecast branch has just rewritten them: a step
  // stamped at 12 hours after one at 6 counts as 6 hours long, whatever the file's own interval
  // was.
  for (const RainStepRef& step : all) {
    const RainSource& source = sources[static_cast<std::size_t>(step.source)];
    const TimeInterval interval = step.interval;
    const UtcSeconds length = interval.end - interval.start;
    if (length > kSecondsPerHour && !options.steps.disaggregateUniform) {
      Stop(source.path + " has time steps of " + FormatDegrees(static_cast<double>(length) / 3600.0) +
           " hours (" + FormatUtcRange(interval.start, interval.end) +
           "); spread each evenly over its hours with --disaggregate uniform");
    }
    // Reached only when spreading was asked for, which does not help here: daily totals are
    // refused with long steps in either case.
    if (length > kSecondsPerHour && daily) {
      Stop(source.path + ": --deaccumulate daily needs steps of an hour or less");
    }
  }
  // Ordered by start, an overlap shows up between neighbours, so the loop below need compare only
  // each step with the one before it.
  std::stable_sort(all.begin(), all.end(), [](const RainStepRef& a, const RainStepRef& b) {
    return a.interval.start < b.interval.start ||
           (a.interval.start == b.interval.start && a.interval.end < b.interval.end);
  });
  for (std::size_t i = 1; i < all.size(); ++i) {
    const RainStepRef& a = all[i - 1];
    const RainStepRef& b = all[i];
    // Intervals are half open, so a step that begins exactly where the last one ended is no
    // overlap. The range named is the common part: 00-03 and 02-05 report 02-03.
    if (b.interval.start < a.interval.end) {
      const std::string& first = sources[static_cast<std::size_t>(a.source)].path;
      const std::string& second = sources[static_cast<std::size_t>(b.source)].path;
      Stop("The rain of " + FormatUtcRange(b.interval.start, std::min(a.interval.end, b.interval.end)) +
           " is given twice" +
           (first == second ? " in " + first : ": in " + first + " and in " + second));
    }
  }
  // Samples: every step ends before the next begins, so the files hold some of each
  // step's time only (hourly amounts every 6 hours); spreading them would give a
  // fraction of the rain.
  if (all.size() > 1 && accumulation == RainAccumulation::None) {
    bool apart = true;
    // One touching pair is enough to clear the files of being samples; breaks elsewhere are then
    // left to the gap checks.
    for (std::size_t i = 1; i < all.size() && apart; ++i) apart = all[i].interval.start > all[i - 1].interval.end;
    if (apart) {
      const RainSource& source = sources[static_cast<std::size_t>(all.front().source)];
      const TimeInterval a = all[0].interval, b = all[1].interval;
      const double covers = static_cast<double>(a.end - a.start) / 3600.0;
      // Measured from end to end. Steps 05-06 and 11-12 cover 1 hour each and are 6 hours apart.
      const double every = static_cast<double>(b.end - a.end) / 3600.0;
      Stop(source.path + ": its amounts cover " + HoursText(covers) + " each (" +
           (source.intervalsFrom.empty() ? std::string("its time steps") : source.intervalsFrom) +
           ", " + FormatUtcRange(a.start, a.end) + ") but its steps are " + HoursText(every) +
           " apart: the file holds samples of the rain, not the rain of the whole period; "
           "request every step" +
           (source.conventionLength > 0 ? " (totals accumulated from a forecast's start are read with "
                                          "--deaccumulate forecast)"
                                        : ""));
    }
  }
  // De-accumulation: a step that starts after 00 UTC needs the step that ends where it
  // starts; without it the step cannot be used.
  std::vector<RainStepRef> usable;
  for (std::size_t i = 0; i < all.size(); ++i) {
    const TimeInterval interval = all[i].interval;
    // The step before is looked up in `all`, not in `usable`, so a break costs one step only. In
    // files that begin with 05-06, that step is dropped, but 06-07 stays, since the total at 06 is
    // there to subtract.
    if (daily && interval.start % kSecondsPerDay != 0 &&
        (i == 0 || all[i - 1].interval.end != interval.start)) {
      continue;
    }
    usable.push_back(all[i]);
  }
  std::vector<TimeInterval> merged;
  for (const RainStepRef& step : usable) {
    // Touching steps grow into one piece. With the order and the overlap check above, this keeps
    // `merged` sorted and disjoint, as Uncovered needs.
    if (!merged.empty() && merged.back().end == step.interval.start) {
      merged.back().end = step.interval.end;
    } else {
      merged.push_back(step.interval);
    }
  }
  // A missing step between the files' first and last stops, whatever days are whole.
  if (!options.startGiven && !options.endGiven && merged.size() > 1) {
    std::vector<TimeInterval> missing;
    for (std::size_t i = 1; i < merged.size() && missing.size() < 10; ++i) {
      missing.push_back({merged[i - 1].end, merged[i].start});
    }
    // The message names ten gaps at most and counts the others: 13 pieces have 12 gaps, so 10 are
    // named and 2 are counted.
    const std::size_t more = merged.size() - 1 - missing.size();
    Stop("The rain files leave a gap: no rain for " + Ranges(missing) +
         (more > 0 ? " and " + std::to_string(more) + " more gaps" : "") +
         (daily ? " (a de-accumulated step needs the step before it)" : ""));
  }
  HourlyRainPlan plan;
  UtcSeconds runStart = 0, runEnd = 0;
  if (options.startGiven || options.endGiven) {
    // A given start is used as it is, and hours missing after it count as a gap below. Without
    // one, a first day that the files enter part way is given up: rain from 05 UTC starts the run
    // at the next midnight.
    runStart = options.startGiven ? DayStartOf(options.start) : DayStart(merged.front().start);
    if (!options.startGiven && merged.front().start > runStart) runStart += kSecondsPerDay;
    // The given end day is part of the run, so the run ends at the midnight after it. Without one,
    // the midnight at or before the last step's end is used, which leaves out a partial last day.
    runEnd = options.endGiven ? DayStartOf(options.end) + kSecondsPerDay : DayStart(merged.back().end);
    if (runEnd <= runStart) Stop("The rain period ends before it begins (--start, --end)");
  } else {
    UtcSeconds firstDay = -1, lastDay = -1;
    // With no dates given, `merged` holds a single piece here, so the whole days found follow on
    // from each other. Rain from 05 UTC on day 1 to 12 UTC on day 4 gives a run of days 2 and 3.
    for (UtcSeconds day = DayStart(merged.front().start); day < merged.back().end; day += kSecondsPerDay) {
      if (!Covers(merged, day, day + kSecondsPerDay)) continue;
      if (firstDay < 0) firstDay = day;
      lastDay = day;
    }
    if (firstDay < 0) {
      Stop("The rain files cover no whole UTC day: they hold " + Ranges(merged));
    }
    runStart = firstDay;
    runEnd = lastDay + kSecondsPerDay;
  }
  // Checked against the chosen period, so a requested day before the first step or after the last
  // one stops the planning as well.
  const std::vector<TimeInterval> gaps = Uncovered(merged, runStart, runEnd);
  if (!gaps.empty()) {
    Stop("The rain files leave a gap: no rain for " + Ranges(gaps) +
         (daily ? " (a de-accumulated step needs the step before it)" : ""));
  }
  std::vector<TimeInterval> outside;
  for (const TimeInterval& piece : merged) {
    // One piece can stick out on both sides and is then listed twice, each time cut at the run's
    // edge.
    if (piece.start < runStart) outside.push_back({piece.start, std::min(piece.end, runStart)});
    if (piece.end > runEnd) outside.push_back({std::max(piece.start, runEnd), piece.end});
  }
  if (!outside.empty()) {
    plan.notes.push_back("Note: the hours outside the run's whole days are left out: " + Ranges(outside));
  }
  plan.start = runStart;
  // Both ends are midnights, so the division leaves no remainder.
  plan.hours = static_cast<int>((runEnd - runStart) / kSecondsPerHour);
  for (std::size_t i = 0; i < usable.size(); ++i) {
    const RainStepRef& step = usable[i];
    // Steps that only partly overlap the run are kept whole; NextRainHour takes just the part
    // inside each hour.
    if (step.interval.end <= runStart || step.interval.start >= runEnd) continue;
    // A forecast's accumulation before the run's first day is still needed.
    if (forecast && plan.steps.empty() && i > 0) {
      plan.hasPrimer = true;
      plan.primer = usable[i - 1];
    }
    plan.steps.push_back(step);
    // Only the run's last step can have a next one that begins at or after the run's end, so the
    // follower is set once at most.
    if (accumulation == RainAccumulation::None && i + 1 < usable.size() &&
        usable[i + 1].interval.start >= runEnd) {
      plan.hasFollower = true;
      plan.follower = usable[i + 1];
    }
  }
  return plan;
}

// The stream keeps pointers to the sources, plan and regrid, so these must outlive it and stay in
// place; the options are copied.
HourlyRainStream StartHourlyRain(const std::vector<RainSource>& sources, const HourlyRainPlan& plan,
                                 const RainRegrid& regrid, const HourlyRainOptions& options) {
  HourlyRainStream stream;
  stream.sources = &sources;
  stream.plan = &plan;
  stream.regrid = &regrid;
  stream.options = options;
  return stream;
}

namespace {

// The weighted mean of the points' shares (all alike without weights).
double AreaShare(const std::vector<double>& shares, const std::vector<double>& weights) {
  if (shares.empty()) return 0.0;
  // Weights of another length than the shares are ignored. Shares 0.5 and 0 with weights 1 and 3
  // give 0.5 / 4 = 0.125.
  const bool weighted = weights.size() == shares.size();
  double sum = 0.0, total = 0.0;
  for (std::size_t i = 0; i < shares.size(); ++i) {
    const double weight = weighted ? weights[i] : 1.0;
    sum += shares[i] * weight;
    total += weight;
  }
  // Weights that add up to zero give a share of 0 instead of a division by zero.
  return total > 0.0 ? sum / total : 0.0;
}

// The step's mean amount over the rain grid, from its rates in mm/h.
HourlyRainStream::StepMean StepMeanOf(const RainSource& source, const RainStepRef& ref,
                                      const std::vector<double>& rate) {
  // Expects rates already in mm/h, not the source's raw values.
  double sum = 0.0;
  for (double value : rate) sum += value;
  const double hours = static_cast<double>(ref.interval.end - ref.interval.start) / 3600.0;
  // Brings the packing step to mm for the whole step: a packed amount needs the unit factor only,
  // while a packed rate must also be multiplied by the hours.
  const double factor = source.units.quantity == RainQuantity::Amount ? source.units.factor
                                                                      : source.units.factor * hours;
  HourlyRainStream::StepMean mean;
  mean.interval = ref.interval;
  mean.source = ref.source;
  // A mean of 2 mm/h over 3 hours gives 6 mm.
  mean.mm = rate.empty() ? 0.0 : sum / static_cast<double>(rate.size()) * hours;
  mean.rounding = 2.0 * source.packingStep * factor + 1e-3;  // as the de-accumulation's
  mean.hourlyByConvention = source.conventionLength > 0;
  return mean;
}

// Steps must be loaded in plan order, because each de-accumulated step subtracts the total that
// the one before it left on the stream.
void LoadStep(HourlyRainStream& stream) {
  const RainStepRef& ref = stream.plan->steps[stream.nextStep];
  const RainSource& source = (*stream.sources)[static_cast<std::size_t>(ref.source)];
  RainStepFrame frame;
  frame.index = stream.nextStep++;
  frame.interval = ref.interval;
  // stream.missing runs on over the whole run; the difference gives this step's own count for the
  // message.
  const std::int64_t missingBefore = stream.missing;
  std::vector<double> shares;
  // frame.rate holds the source's raw values at this point, despite its name; the branches below
  // turn them into mm/h.
  RegridRainStep(stream.cursor, source, ref.step, *stream.regrid, frame.rate, stream.missing, shares);
  frame.missingShare = AreaShare(shares, stream.options.pointWeights);
  // The test is on the share, not the count, so missing values at points with no weight in the
  // study area do not stop the run.
  if (stream.options.missing == MissingRain::Refuse && frame.missingShare > 0.0) {
    Stop(source.path + ": " + std::to_string(stream.missing - missingBefore) +
         " missing or negative values in " + FormatUtcRange(ref.interval.start, ref.interval.end) + ", " +
         PercentText(frame.missingShare) + " of the study area; --missing zero writes them as 0");
  }
  const double hours = static_cast<double>(ref.interval.end - ref.interval.start) / 3600.0;
  const double factor = source.units.factor;
  const RainAccumulation accumulation = stream.options.steps.accumulation;
  if (accumulation != RainAccumulation::None) {
    const bool daily = accumulation == RainAccumulation::Daily;
    // Happens at most once, before the first step of the run: afterwards hasAccumulation is set.
    if (!daily && !stream.hasAccumulation && stream.plan->hasPrimer) {
      const RainStepRef& primer = stream.plan->primer;
      // The primer's missing values go to a counter of their own, so that they do not enter the
      // run's total.
      std::int64_t uncounted = 0;  // not rain of the run
      RegridRainStep(stream.cursor, (*stream.sources)[static_cast<std::size_t>(primer.source)],
                     primer.step, *stream.regrid, stream.accumulation, uncounted);
      stream.accumulationEnd = primer.interval.end;
      stream.hasAccumulation = true;
    }
    // The first step of a day (daily) or of the forecast holds its own amount.
    const bool own = daily ? ref.interval.start % kSecondsPerDay == 0 : !stream.hasAccumulation;
    // The stored total must end exactly where this step starts. Subtracting an older one would add
    // the rain of the time between to this step.
    if (!own && !(stream.hasAccumulation && stream.accumulationEnd == ref.interval.start)) {
      Stop(source.path + ": the step of " + FormatUtcRange(ref.interval.start, ref.interval.end) +
           " cannot be de-accumulated without the step before it");
    }
    // Rounding of the stored values may make a difference slightly negative.
    const double tolerance = 2.0 * source.packingStep * factor + 1e-3;
    // The raw totals are kept apart because frame.rate is overwritten in the loop, while the next
    // step has to subtract these same totals.
    std::vector<double> accumulated = frame.rate;
    for (std::size_t i = 0; i < frame.rate.size(); ++i) {
      double amount = accumulated[i] * factor;
      // Totals of 0.004 and then 0.010 with a factor of 1000 give 10 - 4 = 6 mm; over 3 hours that
      // becomes 2 mm/h.
      if (!own) amount -= stream.accumulation[i] * factor;
      // With a packing step of 0.00001 and a factor of 1000 the tolerance is 0.02 + 0.001 = 0.021
      // mm. A fall within it becomes 0 below; a larger one means that the values are not the
      // totals they were said to be.
      if (amount < -tolerance) {
        const RainStack& grid = stream.regrid->grid;
        // Cells run along each row from the west and the rows from the north; the added 0.5 names
        // the cell's centre.
        const int row = static_cast<int>(i) / grid.columns, column = static_cast<int>(i) % grid.columns;
        Stop(source.path + ": de-accumulation gives " + FormatDegrees(amount) + " mm for " +
             FormatUtcRange(ref.interval.start, ref.interval.end) + " at longitude " +
             FormatDegrees(grid.westLongitude + (column + 0.5) * grid.cellSizeX) + ", latitude " +
             FormatDegrees(grid.northLatitude - (row + 0.5) * grid.cellSizeY) +
             (daily ? "; the values are not accumulated from 00 UTC"
                    : "; the values are not accumulated from the forecast's start"));
      }
      frame.rate[i] = std::max(0.0, amount) / hours;
    }
    // Replaced only after the loop, which still reads the total of the step before.
    stream.accumulation = std::move(accumulated);
    stream.accumulationEnd = ref.interval.end;
    stream.hasAccumulation = true;
  } else if (source.units.quantity == RainQuantity::Amount) {
    // 3 mm in half an hour becomes 6 mm/h.
    for (double& value : frame.rate) value = value * factor / hours;
  } else {
    for (double& value : frame.rate) value = value * factor;
  }
  // Must come after the conversion to mm/h and before the frame is moved away.
  if (accumulation == RainAccumulation::None) stream.means.push_back(StepMeanOf(source, ref, frame.rate));
  stream.frames.push_back(std::move(frame));
}

}  // namespace

// Gives the hours strictly in order from the run's start, with no way back: ended steps are
// dropped and running totals move on. It does not check against plan.hours, so the caller has to
// count the calls.
void NextRainHour(HourlyRainStream& stream, std::vector<float>& frame) {
  const HourlyRainPlan& plan = *stream.plan;
  const UtcSeconds start = plan.start + static_cast<UtcSeconds>(stream.hour) * kSecondsPerHour;
  const UtcSeconds end = start + kSecondsPerHour;
  ++stream.hour;
  while (!stream.frames.empty() && stream.frames.front().interval.end <= start) stream.frames.pop_front();
  // Loads as many steps as the hour needs: twelve for 5-minute steps, and none when a longer step
  // loaded earlier still covers it.
  while (stream.nextStep < plan.steps.size() && plan.steps[stream.nextStep].interval.start < end) {
    LoadStep(stream);
  }
  const RainStack& grid = stream.regrid->grid;
  const std::size_t cells = static_cast<std::size_t>(grid.columns) * grid.rows;
  frame.resize(cells);
  // The share of the hour's rain grid filled for missing values, over its steps.
  double share = 0.0;
  for (const RainStepFrame& step : stream.frames) {
    const UtcSeconds overlap = std::min(end, step.interval.end) - std::max(start, step.interval.start);
    // Half hours with missing shares 0.2 and 0 give the hour 0.2 * 0.5 = 0.1.
    if (overlap > 0) share += step.missingShare * static_cast<double>(overlap) / 3600.0;
  }
  // The counter has already moved on, hence the - 1. The cap keeps rounding in the sum from giving
  // more than the whole area.
  if (share > 0.0) stream.missingHours.push_back({stream.hour - 1, std::min(1.0, share)});
  // One step over the whole hour gives its rate as it is; shorter steps add up their
  // share of the hour.
  const RainStepFrame* whole = nullptr;
  for (const RainStepFrame& step : stream.frames) {
    if (step.interval.start <= start && step.interval.end >= end) whole = &step;
  }
  if (whole != nullptr) {
    for (std::size_t i = 0; i < cells; ++i) frame[i] = static_cast<float>(whole->rate[i]);
    return;
  }
  // Summed in double and narrowed to float once at the end, so that many short steps do not pile
  // up rounding.
  std::vector<double> sum(cells, 0.0);
  for (const RainStepFrame& step : stream.frames) {
    const UtcSeconds overlap = std::min(end, step.interval.end) - std::max(start, step.interval.start);
    if (overlap <= 0) continue;
    // Half hours at 4 and 2 mm/h give 4 * 0.5 + 2 * 0.5 = 3 mm/h.
    const double share = static_cast<double>(overlap) / 3600.0;
    for (std::size_t i = 0; i < cells; ++i) sum[i] += step.rate[i] * share;
  }
  for (std::size_t i = 0; i < cells; ++i) frame[i] = static_cast<float>(sum[i]);
}

namespace {

using StepMean = HourlyRainStream::StepMean;

// Daily running totals: every day with rain (of three steps or more) rises or holds
// from step to step, at least twice, one of them at least three times, and at least
// one day's first step falls back below the last of the day before it; or, for a
// product whose values are hours by convention, a day rises at least 12 times.
bool RisesThroughEachDay(const std::vector<StepMean>& means, UtcSeconds& fallAt) {
  bool fall = false, strong = false, steady = false;
  std::size_t first = 0;
  while (first < means.size()) {
    // A step belongs to the day in which it starts, so 23-24 still counts to the day that ends
    // there.
    const UtcSeconds day = DayStart(means[first].interval.start);
    std::size_t last = first;
    while (last + 1 < means.size() && DayStart(means[last + 1].interval.start) == day) ++last;
    const std::size_t count = last - first + 1;
    double peak = 0.0;
    int rises = 0;
    bool holds = true;
    for (std::size_t i = first; i <= last; ++i) {
      peak = std::max(peak, means[i].mm);
      if (i == first) continue;
      const double change = means[i].mm - means[i - 1].mm;
      // Changes within the file's rounding count neither as a fall nor as a rise.
      if (change < -means[i].rounding) holds = false;
      if (change > means[i].rounding) ++rises;
    }
    const bool rainy = peak > means[first].rounding;
    // A single rainy day that falls, or rises less than twice, settles that these are no daily
    // totals. Dry days and days with fewer than three steps say nothing either way.
    if (count >= 3 && rainy && (!holds || rises < 2)) return false;
    if (count >= 3 && rainy) {
      // Means of 0, 1, 3 and 6 mm rise three times, so the day is strong; if the next day opens at
      // 0.2 mm, that is the fall.
      strong = strong || rises >= 3;
      steady = steady || (rises >= 12 && means[first].hourlyByConvention);
      // The day after falls back at its first step.
      if (last + 1 < means.size() && DayStart(means[last + 1].interval.start) == day + kSecondsPerDay &&
          means[last + 1].interval.start == day + kSecondsPerDay &&
          means[last + 1].mm < means[last].mm - means[last].rounding && !fall) {
        fall = true;
        fallAt = means[last + 1].interval.start;
      }
    }
    first = last + 1;
  }
  // fallAt is left untouched when only `steady` holds, and the caller picks its message by that.
  return (fall && strong) || steady;
}

// A forecast's running total: steps of 6 hours or less over more than a day, rising
// or holding from each to the next, rising at least six times.
bool RisesOverTheHorizon(const std::vector<StepMean>& means) {
  if (means.size() < 2) return false;
  // Over a day or less, steadily growing rain could look just the same.
  if (means.back().interval.end - means.front().interval.start <= kSecondsPerDay) return false;
  int rises = 0;
  for (std::size_t i = 1; i < means.size(); ++i) {
    if (means[i].interval.end - means[i].interval.start > 6 * kSecondsPerHour) return false;
    const double change = means[i].mm - means[i - 1].mm;
    // One fall beyond the rounding is enough to rule out a running total.
    if (change < -means[i].rounding) return false;
    if (change > means[i].rounding) ++rises;
  }
  return rises >= 6;
}

}  // namespace

// Relies on the means gathered by LoadStep, so it judges only the steps read so far.
void CheckNotAccumulated(HourlyRainStream& stream) {
  if (stream.options.steps.accumulation != RainAccumulation::None) return;
  if (stream.options.steps.notAccumulated) return;  // --deaccumulate none
  const HourlyRainPlan& plan = *stream.plan;
  const std::vector<RainSource>& sources = *stream.sources;
  // A copy, so that the follower's mean, which lies outside the run, is not left on the stream.
  std::vector<StepMean> means = stream.means;
  // A run of one day shows its fall only in the step after it: without the follower there would be
  // no later day to compare with.
  if (plan.hasFollower) {
    const RainStepRef& follower = plan.follower;
    const RainSource& source = sources[static_cast<std::size_t>(follower.source)];
    std::vector<double> values;
    std::int64_t uncounted = 0;  // not rain of the run
    RegridRainStep(stream.cursor, source, follower.step, *stream.regrid, values, uncounted);
    const double hours = static_cast<double>(follower.interval.end - follower.interval.start) / 3600.0;
    // The same conversion as in LoadStep, since StepMeanOf takes mm/h.
    for (double& value : values) {
      value *= source.units.quantity == RainQuantity::Amount ? source.units.factor / hours : source.units.factor;
    }
    means.push_back(StepMeanOf(source, follower, values));
  }
  if (means.empty()) return;
  const std::string& path = sources[static_cast<std::size_t>(means.front().source)].path;
  // Stays -1 unless a fall is found, which selects the second wording below.
  UtcSeconds fallAt = -1;
  if (RisesThroughEachDay(means, fallAt)) {
    Stop(path + (fallAt >= 0 ? ": the values rise through each day and fall back at the day's first step (" +
                                   FormatUtcRange(fallAt, fallAt + kSecondsPerHour) + ")"
                             : std::string(": the values rise from hour to hour through the day")) +
         ": they are accumulated from 00 UTC; read them with --deaccumulate daily (or, if they "
         "are the hours' own amounts, --deaccumulate none)");
  }
  if (RisesOverTheHorizon(means)) {
    Stop(path + ": the values rise from step to step over " +
         FormatUtcRange(means.front().interval.start, means.back().interval.end) +
         " and never fall back: they are accumulated from a forecast's start; read them with "
         "--deaccumulate forecast (or, if they are the steps' own amounts, --deaccumulate none)");
  }
}

std::vector<std::string> MissingRainHoursText(const HourlyRainStream& stream) {
  std::vector<std::string> lines;
  if (stream.missingHours.empty()) return lines;
  // Sorted as a copy, so the stream's list stays in time order; the stable sort keeps equal shares
  // in time order too.
  std::vector<MissingRainHour> worst = stream.missingHours;
  std::stable_sort(worst.begin(), worst.end(),
                   [](const MissingRainHour& a, const MissingRainHour& b) { return a.share > b.share; });
  const std::size_t shown = std::min<std::size_t>(worst.size(), 10);
  double total = 0.0;
  // Adds up all the hours with missing values, not just the ones listed.
  for (const MissingRainHour& hour : stream.missingHours) total += hour.share;
  const int hours = stream.plan->hours;
  lines.push_back("Note: missing values are written as 0 in " + std::to_string(stream.missingHours.size()) +
                  " of " + std::to_string(hours) + " hours (the share of the study area" +
                  (shown < worst.size() ? ", the worst ten" : "") + "):");
  for (std::size_t i = 0; i < shown; ++i) {
    const UtcSeconds start = stream.plan->start + static_cast<UtcSeconds>(worst[i].hour) * kSecondsPerHour;
    lines.push_back("  " + FormatUtcRange(start, start + kSecondsPerHour) + "  " + PercentText(worst[i].share));
  }
  // Divided by the hours of the whole run: shares of 0.5 and 0.1 in a run of 24 hours give 0.6 /
  // 24, or 2.5 %.
  lines.push_back("  in all " + PercentText(hours > 0 ? total / hours : 0.0) + " of the study area over the run");
  return lines;
}

}  // namespace runoff
