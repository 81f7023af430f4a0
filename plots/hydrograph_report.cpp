/*
 * Formats results that are already computed as a plain report, as JSON and as a CSV table; each
 * function returns a string and leaves the writing to its caller. The JSON is put together by
 * hand: AppendKey places commas and keys, and JsonNumber keeps values out that JSON cannot
 * express. In all three formats hasObserved decides whether the observed values and the fit are
 * looked at.
 */
#include "hydrograph_report.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "cell_lookup.h"
#include "number_text.h"
#include "run_dates.h"

namespace runoff {

namespace {

// The shortest text that reads back as the same double; null when not finite.
std::string JsonNumber(double value) {
  // JSON has no notation for NaN or infinity.
  if (!std::isfinite(value)) return "null";
  char text[32];
  // The shortest form of a double takes at most 24 characters, so the buffer suffices and the
  // error code need not be looked at. No terminating zero is written, which is why the string is
  // built up to result.ptr.
  auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}


// The value is inserted as it stands and must already be valid JSON, so a string has to bring its
// own quotes, as "hourly" does below. The flag first belongs to one object: it suppresses the
// comma before the first key and is cleared here.
void AppendKey(std::string& json, const char* key, const std::string& value, bool& first) {
  json += first ? "\n    \"" : ",\n    \"";
  json += key;
  json += "\": ";
  json += value;
  first = false;
}

}  // namespace

// Builds one block of lines per cell, in the order of the gauges. The lines on the record and the
// fit appear only with observations, the station line only when the record has a station area.
std::string FormatReport(const HydrographRun& run) {
  std::string text;
  for (const CellHydrograph& c : run.cells) {
    text += "Cell " + CellLabel(c.gauge) + " (" + Fixed(c.longitude, 4) + " E, " +
            Fixed(c.latitude, 4) + " N): " + std::to_string(c.upstreamCells) +
            " upstream cells, " + Fixed(c.areaKm2, 3) + " km2\n";
    text += "  rain " + General(c.rainCubicMetres) + " m3, outflow " +
            General(c.outflowCubicMetres) + " m3, runoff coefficient " +
            Fixed(c.runoffCoefficient, 3) + "\n";
    text += "  peak " + General(c.peak.value) + " m3/s in hour " + std::to_string(c.peak.hour) +
            " (" + HourSpan(run.start, c.peak.hour) + ")\n";
    if (c.hasObserved) {
      const FitMetrics& f = c.fit;
      const bool daily = c.observed.step == CompareStep::Daily;
      text += "  observed " + c.observedPath + " (column " + c.observed.column + "): " +
              StepCountText(c.observed, f.steps) + " with both values, " +
              std::to_string(c.observed.missingValues) + " missing, " +
              std::to_string(c.observed.rowsOutsideRun) + " rows outside the run skipped\n";
      text += "  record " + RecordText(c.observed) + "\n";
      if (c.hasStationArea) {
        text += "  station " + PlacementText(c.observed.record, c.placement, c.placed) + "\n";
      }
      text += "  NSE " + Fixed(f.nse, 3) + ", KGE " + Fixed(f.kge, 3) + " (r " +
              Fixed(f.correlation, 3) + ", alpha " + Fixed(f.variability, 3) + ", beta " +
              Fixed(f.bias, 3) + "), PBIAS " + Fixed(f.pbiasPercent, 1) + " %, RMSE " +
              General(f.rmse) + " m3/s\n";
      // Without a common hour there is no peak to date, so the whole line is left out.
      if (f.hours > 0) {
        // A daily peak carries the last hour of its day, so it is worded as a day and not as an
        // hour. In a run starting at midnight, a peak on the second calendar day has hour 48.
        text += "  observed peak " + General(f.observedPeak.value) + " m3/s " +
                (daily ? "on the day ending " + HourEndStamp(run.start, f.observedPeak.hour) +
                             " (hour " + std::to_string(f.observedPeak.hour) + ")"
                       : "in hour " + std::to_string(f.observedPeak.hour)) +
                "; peak error " +
                Fixed(f.peakErrorPercent, 1) + " %, timing " +
                std::to_string(f.peakTimingHours) + " h (simulated minus observed)\n";
      }
    }
    text += "  picture " + c.picturePath + "\n";
    if (!c.tablePath.empty()) text += "  table " + c.tablePath + "\n";
  }
  return text;
}

std::string FormatJson(const HydrographRun& run) {
  std::string json = "{\"cells\": [";
  for (std::size_t k = 0; k < run.cells.size(); ++k) {
    const CellHydrograph& c = run.cells[k];
    // The separator is written before each object, not after it, so no comma is left behind the
    // last one.
    json += k == 0 ? "\n  {" : ",\n  {";
    // Has to be set anew for each cell, or its first key would follow a comma.
    bool first = true;
    AppendKey(json, "column", std::to_string(c.gauge.column), first);
    AppendKey(json, "row", std::to_string(c.gauge.row), first);
    AppendKey(json, "longitude", JsonNumber(c.longitude), first);
    AppendKey(json, "latitude", JsonNumber(c.latitude), first);
    AppendKey(json, "upstream_cells", std::to_string(c.upstreamCells), first);
    AppendKey(json, "area_km2", JsonNumber(c.areaKm2), first);
    AppendKey(json, "rain_m3", JsonNumber(c.rainCubicMetres), first);
    AppendKey(json, "outflow_m3", JsonNumber(c.outflowCubicMetres), first);
    AppendKey(json, "runoff_coefficient", JsonNumber(c.runoffCoefficient), first);
    AppendKey(json, "peak_m3s", JsonNumber(c.peak.value), first);
    AppendKey(json, "peak_hour", std::to_string(c.peak.hour), first);
    if (c.hasObserved) {
      const FitMetrics& f = c.fit;
      // The peak hour and the timing are printed with std::to_string and do not pass through
      // JsonNumber, so their null has to be chosen here when no hour has both values.
      const bool any = f.hours > 0;
      AppendKey(json, "time_step", c.observed.step == CompareStep::Daily ? "\"daily\"" : "\"hourly\"",
                first);
      AppendKey(json, "observed_hours", std::to_string(f.hours), first);
      AppendKey(json, "nse", JsonNumber(f.nse), first);
      AppendKey(json, "kge", JsonNumber(f.kge), first);
      AppendKey(json, "r", JsonNumber(f.correlation), first);
      AppendKey(json, "alpha", JsonNumber(f.variability), first);
      AppendKey(json, "beta", JsonNumber(f.bias), first);
      AppendKey(json, "pbias_percent", JsonNumber(f.pbiasPercent), first);
      AppendKey(json, "rmse_m3s", JsonNumber(f.rmse), first);
      AppendKey(json, "observed_peak_m3s", JsonNumber(f.observedPeak.value), first);
      AppendKey(json, "observed_peak_hour",
                any ? std::to_string(f.observedPeak.hour) : "null", first);
      AppendKey(json, "peak_error_percent", JsonNumber(f.peakErrorPercent), first);
      AppendKey(json, "peak_timing_error_hours",
                any ? std::to_string(f.peakTimingHours) : "null", first);
    }
    json += "\n  }";
  }
  // An empty list closes on the same line as {"cells": []}.
  json += run.cells.empty() ? "]}\n" : "\n]}\n";
  return json;
}

// Writes one row per simulated hour. The rain, and the observed values if there are any, are read
// with the same index, so they must be at least as long as the simulated series.
std::string FormatTable(const CellHydrograph& cell, const CivilDate& start) {
  std::string text = "hour,end_of_hour,rain_mm_h,simulated_m3s,observed_m3s\n";
  char line[160];
  for (std::size_t k = 0; k < cell.simulated.size(); ++k) {
    const std::int64_t hour = std::int64_t(k) + 1;
    // Nine significant digits are enough to recover the float values the run stores. The text ends
    // with a comma, so a row without an observed value still has five fields, the last one empty;
    // hour 1 with rain 0.5 and discharge 12.25 ends in "0.5,12.25,".
    std::snprintf(line, sizeof line, "%lld,%s,%.6g,%.9g,", static_cast<long long>(hour),
                  HourEndStamp(start, hour).c_str(), cell.meanRain[k], cell.simulated[k]);
    text += line;
    if (cell.hasObserved && !std::isnan(cell.observed.values[k])) {
      text += JsonNumber(cell.observed.values[k]);
    }
    text += "\n";
  }
  return text;
}

}  // namespace runoff
