/*
 * Sets the simulated hourly discharge of chosen cells beside the rain on their upstream basins
 * and, where given, observed discharge. Parsed options become cell requests, AnalyseHydrographs
 * resolves them and gathers the results into one HydrographRun, and the formatters and the drawing
 * work from that result. Observed files, pictures and tables belong to cells by position, so the
 * order of the options carries meaning. RunHydrographTool finishes the whole analysis before it
 * writes a file, and prints the report last.
 */
#include "hydrograph.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <ostream>

#include "hydrograph_plot.h"
#include "model_geometry.h"
#include "run_dates.h"
#include "run_folder_input.h"
#include "stop.h"
#include "tool_options.h"

namespace {

// Stands for a quantity that cannot be computed; the report shows it as "n/a" and the JSON as
// null.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

std::string CellName(const GaugeCell& gauge) {
  return std::to_string(gauge.column) + "," + std::to_string(gauge.row);
}

// Cell 12,30 gives hydrograph_12-30.png in the run's output folder. The name depends on the cell
// alone, so a cell requested twice gets the same path twice.
std::string DefaultPicture(const std::string& runFolder, const GaugeCell& gauge) {
  return InRunFolder(runFolder, std::string(kOutputFolder) + "hydrograph_" +
                                    std::to_string(gauge.column) + "-" +
                                    std::to_string(gauge.row) + ".png");
}

// The shortest text that reads back as the same double; null when not finite.
std::string JsonNumber(double value) {
  // JSON has no notation for NaN or infinity, so printing them would make the whole document
  // unreadable to a parser.
  if (!std::isfinite(value)) return "null";
  char text[32];
  auto result = std::to_chars(text, text + sizeof text, value);
  // std::to_chars writes no terminating zero, so the string is built from the end pointer. The
  // shortest form of a double fits well within 32 characters.
  return std::string(text, result.ptr);
}

// Fixed(49.61234, 3) gives "49.612". Text longer than the buffer is cut by snprintf rather than
// overrunning it.
std::string Fixed(double value, int decimals) {
  if (!std::isfinite(value)) return "n/a";
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// Six significant digits suit values of very different size: 12.5 stays "12.5", while 1234567
// becomes "1.23457e+06".
std::string General(double value) {
  if (!std::isfinite(value)) return "n/a";
  char text[64];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

// Gathers everything about one cell that needs no observations. The model must already hold its
// rain, because RainOnBasin works from it; AnalyseHydrographs sees to that order.
CellHydrograph AnalyseCell(BasinModel& model, const std::string& hourlyPath,
                           const GaugeCell& gauge, const CivilDate& start) {
  const RunParameters& p = model.parameters;
  const std::int64_t hours = std::int64_t{p.durationDays} * 24;
  std::vector<float> series;
  if (!ReadCellSeries(hourlyPath, p.areaRows, p.areaColumns, gauge.row, gauge.column, 0, hours,
                      series)) {
    Stop(hourlyPath + ": the series of cell " + CellName(gauge) + " cannot be read.");
  }
  // The first hour alone decides whether the cell was simulated, by exact comparison with the
  // no-data mark. The test on hours keeps series[0] from being read in an empty series.
  if (hours > 0 && series[0] == kNoData) {
    Stop("cell " + CellName(gauge) + " has no results (" + General(kNoData) + " in " +
         hourlyPath + "): it is no simulated cell of a listed river.");
  }
  CellHydrograph cell;
  cell.gauge = gauge;
  const GridCell& gridCell = CellAt(model, gauge);
  // Converts arc-seconds to degrees: 22068 gives 6.13. The conversion to double comes first so
  // that the fraction survives.
  cell.longitude = double(gridCell.longitude) / 3600;
  cell.latitude = double(gridCell.latitude) / 3600;
  const UpstreamBasin basin = FindUpstreamBasin(model, gauge);
  const BasinRain rain = RainOnBasin(model, basin);
  cell.upstreamCells = basin.cells;
  cell.areaKm2 = basin.areaSquareMetres / 1e6;
  cell.rainCubicMetres = rain.cubicMetres;
  cell.meanRain = rain.meanRain;
  cell.simulated.assign(series.begin(), series.end());
  // Each value is a rate in m3/s that stands for one hour of 3600 seconds, so a steady 10 m3/s
  // over 24 hours adds up to 864000 m3.
  for (double q : cell.simulated) cell.outflowCubicMetres += q * 3600;
  // A basin without rain has no coefficient, and NaN avoids the division by zero. With 864000 m3
  // of outflow and 3456000 m3 of rain the result is 0.25.
  cell.runoffCoefficient =
      cell.rainCubicMetres > 0 ? cell.outflowCubicMetres / cell.rainCubicMetres : kNaN;
  cell.peak = FindPeak(cell.simulated);
  (void)start;
  return cell;
}

// Adds one member to the open JSON object. The value goes in as it stands, so callers must pass
// finished JSON such as a number or null; a string would need its own quotes and escapes. The flag
// leaves out the comma before the first member and is cleared here for the next call.
void AppendKey(std::string& json, const char* key, const std::string& value, bool& first) {
  json += first ? "\n    \"" : ",\n    \"";
  json += key;
  json += "\": ";
  json += value;
  first = false;
}

// Replaces the file with the text, in binary mode so that line ends stay as written on any
// platform.
void WriteTextFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  // Closing before the test flushes the buffer, so a full disk is noticed here as well as a failed
  // open.
  out.close();
  if (!out) Stop(path + " cannot be written.");
}

}  // namespace

std::string HydrographHelp() {
  return "Usage: discharge_hydrograph [options] RUN_FOLDER\n"
         "\n"
         "The hourly discharge of cells of a finished run against observed discharge: the\n"
         "basin above each cell (cells, area, rain, outflow, runoff coefficient), the fit\n"
         "(NSE, KGE, PBIAS, RMSE, peaks) and a picture per cell.\n"
         "\n"
         "Cells (repeatable, in order; default: the simulated cell with the largest flow\n"
         "accumulation):\n"
         "  --cell COLUMN,ROW     column from 1 at the west, row from 1 at the south\n"
         "  --lonlat LON,LAT      the cell holding the point (degrees)\n"
         "  --river N             the simulated cell of river N with the largest flow\n"
         "                        accumulation\n"
         "Per cell, in the order of the cells (the k-th belongs to the k-th cell):\n"
         "  --observed FILE       observed discharge, CSV with a header line: hour (1 = the\n"
         "                        run's first hour) or 'YYYY-MM-DD HH:MM' (end of the hour),\n"
         "                        then m3/s; empty, NaN and negative values are missing\n"
         "  --png FILE            the picture (default RUN_FOLDER/output/\n"
         "                        hydrograph_COLUMN-ROW.png)\n"
         "  --csv FILE            hour, end of the hour, upstream mean rain (mm/h),\n"
         "                        simulated and observed discharge (m3/s)\n"
         "Other options:\n"
         "  --observed-column NAME  the discharge column of the observed files (default:\n"
         "                        the second)\n"
         "  --start YYYY-MM-DD    the run's first day (default: the date of the first\n"
         "                        block of input/rain.dat, else 2000-01-01)\n"
         "  --json                print {\"cells\": [...]} instead of the report\n"
         "  --help                this text\n"
         "  --version             the version\n";
}

// Reads the words in one pass and checks how they fit together afterwards, since the number of
// cells is not known until the end.
HydrographOptions ParseHydrographOptions(const std::vector<std::string>& words) {
  HydrographOptions options;
  std::vector<std::string> folders;
  for (std::size_t at = 0; at < words.size(); ++at) {
    const std::string& word = words[at];
    if (word == "--help" || word == "-h") {
      options.help = true;
    } else if (word == "--version") {
      options.version = true;
    } else if (word == "--json") {
      options.json = true;
    } else if (word == "--cell") {
      CellRequest request{CellPick::Cell};
      OptionIntPair(word, OptionValue(words, at), request.column, request.row);
      // The three ways to name a cell share one list, which keeps their order on the command line
      // for pairing with the files.
      options.cells.push_back(request);
    } else if (word == "--lonlat") {
      CellRequest request{CellPick::LonLat};
      OptionDoublePair(word, OptionValue(words, at), request.longitude, request.latitude);
      options.cells.push_back(request);
    } else if (word == "--river") {
      CellRequest request{CellPick::River};
      request.river = OptionInt(word, OptionValue(words, at));
      options.cells.push_back(request);
    } else if (word == "--observed") {
      options.observed.push_back(OptionValue(words, at));
    } else if (word == "--observed-column") {
      options.observedColumn = OptionValue(words, at);
      if (options.observedColumn.empty()) Stop("--observed-column: the name is empty.");
    } else if (word == "--png") {
      options.pictures.push_back(OptionValue(words, at));
    } else if (word == "--csv") {
      options.tables.push_back(OptionValue(words, at));
    } else if (word == "--start") {
      options.start = OptionValue(words, at);
    } else if (word.size() > 1 && word[0] == '-') {
      Stop("unknown option " + word + "; see --help.");
    } else {
      // A lone "-" also lands here, because the option test asks for more than one character.
      folders.push_back(word);
    }
  }
  // Help and version need no run folder, so they leave before the checks below. An unknown option
  // has already stopped the program by then, even beside --help.
  if (options.help || options.version) return options;
  if (folders.size() != 1) Stop("one RUN_FOLDER is expected; see --help.");
  options.runFolder = folders[0];
  // Without a cell option one default cell is analysed, so one observed file, picture and table
  // are still allowed.
  const std::size_t cells = std::max<std::size_t>(options.cells.size(), 1);
  // Too many values stop, because the surplus would belong to no cell: three --png for two cells
  // is refused. Fewer are fine; the remaining cells get the default picture and no observations or
  // table.
  auto perCell = [&](const std::vector<std::string>& values, const char* option) {
    if (values.size() > cells) {
      Stop(std::string(option) + " is given " + std::to_string(values.size()) +
           " times for " + std::to_string(cells) + " cell(s).");
    }
  };
  perCell(options.observed, "--observed");
  perCell(options.pictures, "--png");
  perCell(options.tables, "--csv");
  return options;
}

// Gives the cell of a request, numbered from 1 and, for a typed cell or point, checked against the
// study area. Whether such a cell was simulated is not looked at here; AnalyseCell finds that out
// from its series.
GaugeCell ResolveCell(const BasinModel& model, const CellRequest& request) {
  const RunParameters& p = model.parameters;
  GaugeCell gauge;
  switch (request.pick) {
    case CellPick::Largest:
      // The -1 takes the place of a river number, so the search is not tied to one river.
      if (!LargestSimulatedCell(model, -1, gauge)) Stop("the run has no simulated cell.");
      return gauge;
    case CellPick::River:
      if (!LargestSimulatedCell(model, request.river, gauge)) {
        Stop("--river " + std::to_string(request.river) + ": the river has no simulated cell.");
      }
      return gauge;
    case CellPick::Cell:
      gauge = {request.column, request.row};
      if (gauge.column < 1 || gauge.column > p.areaColumns || gauge.row < 1 ||
          gauge.row > p.areaRows) {
        Stop("--cell " + CellName(gauge) + ": outside the study area of " +
             std::to_string(p.areaColumns) + " columns and " + std::to_string(p.areaRows) +
             " rows.");
      }
      return gauge;
    case CellPick::LonLat: {
      const double west = p.areaSouthWestLongitude, south = p.areaSouthWestLatitude;
      // Rounding down, not towards zero, matters just outside the area: a third of a cell too far
      // west gives -1 and is refused, where a plain cast would give 0 and accept it. A point on a
      // cell's west or south edge belongs to that cell.
      const double column = std::floor((request.longitude - west) / kCellDegrees);
      const double row = std::floor((request.latitude - south) / kCellDegrees);
      // The condition is written as a negated "inside" so that NaN, which fails every comparison,
      // stops too. It also has to come before the casts below, as converting an out-of-range
      // double to int is undefined.
      if (!(column >= 0 && column < p.areaColumns && row >= 0 && row < p.areaRows)) {
        Stop("--lonlat " + General(request.longitude) + "," + General(request.latitude) +
             ": outside the study area (longitude " + General(west) + " to " +
             General(west + p.areaColumns * kCellDegrees) + ", latitude " + General(south) +
             " to " + General(south + p.areaRows * kCellDegrees) + ").");
      }
      // The offsets count from 0 and the cells from 1, so a point in the south-western cell gives
      // 1,1.
      return {static_cast<int>(column) + 1, static_cast<int>(row) + 1};
    }
  }
  return gauge;
}

// Does all reading and computing and writes no output. The model comes first because the check of
// the hourly file and the resolving of cells need its parameters.
HydrographRun AnalyseHydrographs(const HydrographOptions& options) {
  BasinModel model = LoadBasinModel(options.runFolder);
  const std::string hourlyPath =
      CheckedResultFile(options.runFolder, ResultKind::Hourly, model.parameters);
  if (model.parameters.durationDays == 0) Stop("the run has no hours (durationDays is 0).");
  HydrographRun run;
  run.start = RunStartDate(options.runFolder, options.start);
  std::vector<CellRequest> requests = options.cells;
  // A request left at its defaults stands for the simulated cell with the largest flow
  // accumulation.
  if (requests.empty()) requests.push_back(CellRequest{});
  std::vector<GaugeCell> gauges;
  for (const CellRequest& request : requests) gauges.push_back(ResolveCell(model, request));
  // Loaded after all cells are resolved, so a mistyped cell stops the program before the rain is
  // read, and before AnalyseCell needs it.
  LoadBasinRain(model, options.runFolder);
  const std::int64_t hours = std::int64_t{model.parameters.durationDays} * 24;
  for (std::size_t k = 0; k < gauges.size(); ++k) {
    CellHydrograph cell = AnalyseCell(model, hourlyPath, gauges[k], run.start);
    if (k < options.observed.size()) {
      cell.hasObserved = true;
      cell.observedPath = options.observed[k];
      // The run's length and first day let rows be placed on the run's hours. The values then line
      // up with the simulated ones: index k is hour k + 1 in both.
      cell.observed =
          ReadObservedSeries(cell.observedPath, options.observedColumn, hours, run.start);
      cell.fit = CompareSeries(cell.simulated, cell.observed.values);
    }
    cell.picturePath =
        k < options.pictures.size() ? options.pictures[k] : DefaultPicture(options.runFolder, gauges[k]);
    if (k < options.tables.size()) cell.tablePath = options.tables[k];
    run.cells.push_back(std::move(cell));
  }
  return run;
}

// Builds one block of text per cell, in the order of the requests; the lines on observations and
// the table appear where the cell has them.
std::string FormatReport(const HydrographRun& run) {
  std::string text;
  for (const CellHydrograph& c : run.cells) {
    text += "Cell " + CellName(c.gauge) + " (" + Fixed(c.longitude, 4) + " E, " +
            Fixed(c.latitude, 4) + " N): " + std::to_string(c.upstreamCells) +
            " upstream cells, " + Fixed(c.areaKm2, 3) + " km2\n";
    text += "  rain " + General(c.rainCubicMetres) + " m3, outflow " +
            General(c.outflowCubicMetres) + " m3, runoff coefficient " +
            Fixed(c.runoffCoefficient, 3) + "\n";
    text += "  peak " + General(c.peak.value) + " m3/s in hour " + std::to_string(c.peak.hour) +
            " (" + HourSpan(run.start, c.peak.hour) + ")\n";
    if (c.hasObserved) {
      const FitMetrics& f = c.fit;
      text += "  observed " + c.observedPath + " (column " + c.observed.column + "): " +
              std::to_string(f.hours) + " hours with both values, " +
              std::to_string(c.observed.missingValues) + " missing, " +
              std::to_string(c.observed.rowsOutsideRun) + " rows outside the run skipped\n";
      text += "  NSE " + Fixed(f.nse, 3) + ", KGE " + Fixed(f.kge, 3) + " (r " +
              Fixed(f.correlation, 3) + ", alpha " + Fixed(f.variability, 3) + ", beta " +
              Fixed(f.bias, 3) + "), PBIAS " + Fixed(f.pbiasPercent, 1) + " %, RMSE " +
              General(f.rmse) + " m3/s\n";
      // Hours are whole numbers and have no "n/a" form, so the peak line is left out when no hour
      // has both values. A simulated peak in hour 30 against an observed one in hour 27 gives a
      // timing of 3, so positive means the simulation is late.
      if (f.hours > 0) {
        text += "  observed peak " + General(f.observedPeak.value) + " m3/s in hour " +
                std::to_string(f.observedPeak.hour) + "; peak error " +
                Fixed(f.peakErrorPercent, 1) + " %, timing " +
                std::to_string(f.peakTimingHours) + " h (simulated minus observed)\n";
      }
    }
    text += "  picture " + c.picturePath + "\n";
    if (!c.tablePath.empty()) text += "  table " + c.tablePath + "\n";
  }
  return text;
}

// Builds the same results as one JSON document. The members on observations are absent, not null,
// for a cell without an observed file.
std::string FormatJson(const HydrographRun& run) {
  std::string json = "{\"cells\": [";
  for (std::size_t k = 0; k < run.cells.size(); ++k) {
    const CellHydrograph& c = run.cells[k];
    json += k == 0 ? "\n  {" : ",\n  {";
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
      // The floating-point figures turn into null by themselves when NaN, but the whole-number
      // hours cannot, so this flag picks null for them.
      const bool any = f.hours > 0;
      AppendKey(json, "observed_hours", std::to_string(f.hours), first);
      AppendKey(json, "nse", JsonNumber(f.nse), first);
      AppendKey(json, "kge", JsonNumber(f.kge), first);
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
  // A run without cells closes on the same line, giving {"cells": []}.
  json += run.cells.empty() ? "]}\n" : "\n]}\n";
  return json;
}

// Builds a CSV with one line per simulated hour, numbered from 1 and stamped with the end of that
// hour.
std::string FormatTable(const CellHydrograph& cell, const CivilDate& start) {
  std::string text = "hour,end_of_hour,rain_mm_h,simulated_m3s,observed_m3s\n";
  char line[160];
  for (std::size_t k = 0; k < cell.simulated.size(); ++k) {
    const std::int64_t hour = std::int64_t(k) + 1;
    // The simulated values began as floats, and nine significant digits are enough to read the
    // same float back. The cast matches %lld on platforms where the 64-bit type is not long long.
    std::snprintf(line, sizeof line, "%lld,%s,%.6g,%.9g,", static_cast<long long>(hour),
                  HourEndStamp(start, hour).c_str(), cell.meanRain[k], cell.simulated[k]);
    text += line;
    // The flag is tested first because without an observed file there are no values to index. A
    // missing value leaves the field empty, but the comma is already written, so each line keeps
    // five columns.
    if (cell.hasObserved && !std::isnan(cell.observed.values[k])) {
      text += JsonNumber(cell.observed.values[k]);
    }
    text += "\n";
  }
  return text;
}

// Since the analysis runs to its end first, a stop in it, such as an unreadable observed file for
// the second cell, leaves no picture or table behind.
int RunHydrographTool(const HydrographOptions& options, std::ostream& out, std::ostream& notes) {
  const HydrographRun run = AnalyseHydrographs(options);
  for (const CellHydrograph& cell : run.cells) {
    // The JSON has no member for skipped rows, so the count goes to the notes stream and the JSON
    // output stays parseable. The plain report states the count itself.
    if (options.json && cell.hasObserved && cell.observed.rowsOutsideRun > 0) {
      notes << cell.observedPath << ": " << cell.observed.rowsOutsideRun
            << " rows outside the run skipped." << std::endl;
    }
  }
  for (const CellHydrograph& cell : run.cells) {
    DrawHydrograph(cell.picturePath, cell, run.start);
    if (!cell.tablePath.empty()) WriteTextFile(cell.tablePath, FormatTable(cell, run.start));
  }
  // Printed after the drawing and the tables, so a stop while writing a table leaves no report
  // that names it.
  out << (options.json ? FormatJson(run) : FormatReport(run));
  out.flush();
  return 0;
}
