/*
 * Runs the analysis for all requested cells and then produces the output. AnalyseHydrographs loads
 * the run and its basin model, resolves the gauges, and builds one CellHydrograph per gauge in the
 * order of the options. RunHydrographTool prints the notes, draws the pictures, writes the tables,
 * records the names of what it wrote, and prints the report last. All reading is done before the
 * first picture, so a stop during the analysis leaves no new output files behind.
 */
#include "hydrograph_tool.h"

#include <ostream>

#include "finished_run.h"
#include "hydrograph_plot.h"
#include "hydrograph_report.h"
#include "number_text.h"
#include "observed_gauges.h"
#include "output_file.h"
#include "output_set.h"
#include "run_identity.h"
#include "run_dates.h"
#include "stop.h"

namespace runoff {

namespace {

// Cell 86,30 gets hydrograph_86-30.png in the run's output folder.
std::string DefaultPicture(const std::string& runFolder, const GaugeCell& gauge) {
  return InRunFolder(runFolder, std::string(kOutputFolder) + "hydrograph_" +
                                    std::to_string(gauge.column) + "-" +
                                    std::to_string(gauge.row) + ".png");
}

CellHydrograph AnalyseCell(BasinModel& model, const std::string& hourlyPath,
                           const GaugeCell& gauge) {
  const RunParameters& p = model.parameters;
  // Widened before the multiplication, so the number of hours is formed in 64 bits.
  const std::int64_t hours = std::int64_t{p.durationDays} * 24;
  std::vector<float> series;
  if (!ReadCellSeries(hourlyPath, p.areaRows, p.areaColumns, gauge.row, gauge.column, 0, hours,
                      series)) {
    Stop(hourlyPath + ": the series of cell " + CellLabel(gauge) + " cannot be read.");
  }
  // Only the first hour is tested for the no-data value. The check of hours comes first because
  // series[0] does not exist in an empty series.
  if (hours > 0 && series[0] == kNoData) {
    Stop("cell " + CellLabel(gauge) + " has no results (" + General(kNoData) + " in " +
         hourlyPath + "): it is no simulated cell of a listed river.");
  }
  return HydrographOfSeries(model, gauge, std::vector<double>(series.begin(), series.end()));
}


}  // namespace

HydrographRun AnalyseHydrographs(const HydrographOptions& options) {
  const FinishedRun finished = LoadFinishedRun(options.runFolder, StartDateOption(options.start));
  BasinModel model = LoadBasinModel(finished);
  const std::string hourlyPath = CheckedResultFile(finished, ResultKind::Hourly);
  HydrographRun run;
  run.start = finished.start;
  run.identity = ResultsIdentity(finished);
  const std::int64_t hours = std::int64_t{model.parameters.durationDays} * 24;
  std::vector<ObservedGauge> gauges = ResolveGauges(model, options.gauges, hours, run.start);
  // Follows ResolveGauges, so a gauge that cannot be placed stops the program before the rain is
  // read, and precedes the loop, which builds the hydrographs from this model.
  LoadBasinRain(model, options.runFolder);
  for (std::size_t k = 0; k < gauges.size(); ++k) {
    ObservedGauge& gauge = gauges[k];
    run.messages.insert(run.messages.end(), gauge.messages.begin(), gauge.messages.end());
    CellHydrograph cell = AnalyseCell(model, hourlyPath, gauge.cell);
    if (!gauge.path.empty()) {
      cell.hasObserved = true;
      cell.observedPath = gauge.path;
      // The fit has to be formed before the next line moves the observed record out of gauge.
      cell.fit = CompareWithObserved(cell.simulated, gauge.observed);
      cell.observed = std::move(gauge.observed);
      cell.placed = gauge.placed;
      cell.hasStationArea = gauge.hasStationArea;
      cell.placement = gauge.placement;
    }
    // The index k is shared by gauges, pictures and tables. With two cells and one --png, cell 0
    // gets the given path and cell 1 the default; a missing table leaves tablePath empty, which
    // later means that no CSV is written.
    cell.picturePath =
        k < options.pictures.size() ? options.pictures[k] : DefaultPicture(options.runFolder, gauge.cell);
    if (k < options.tables.size()) cell.tablePath = options.tables[k];
    run.cells.push_back(std::move(cell));
  }
  return run;
}

int RunHydrographTool(const HydrographOptions& options, std::ostream& out, std::ostream& notes) {
  const HydrographRun run = AnalyseHydrographs(options);
  // Printed before any drawing, so the notes appear even when a picture cannot be written.
  for (const std::string& message : run.messages) {
    notes << ProgramMessage(kHydrographProgram.name, message) << std::flush;
  }
  for (const CellHydrograph& cell : run.cells) {
    if (options.json && cell.hasObserved && cell.observed.rowsOutsideRun > 0) {
      notes << ProgramMessage(kHydrographProgram.name,
                              cell.observedPath + ": " + std::to_string(cell.observed.rowsOutsideRun) +
                                  " rows outside the run skipped.")
            << std::flush;
    }
  }
  std::vector<std::string> written;
  for (const CellHydrograph& cell : run.cells) {
    DrawHydrograph(cell.picturePath, cell, run.start);
    written.push_back(cell.picturePath);
    if (!cell.tablePath.empty()) WriteOutputFile(cell.tablePath, FormatTable(cell, run.start));
    if (!cell.tablePath.empty()) written.push_back(cell.tablePath);
  }
  // Comes after the loop, when written holds the name of each picture and table of this call.
  RecordOutputFiles(kHydrographProgram.name, run.identity, written, SetReplacement::OtherRun);
  out << (options.json ? FormatJson(run) : FormatReport(run));
  out.flush();
  return 0;
}

}  // namespace runoff
