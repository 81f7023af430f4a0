// The simulator's results: the discharge statistics of every selected cell, written
// to the three result files of the run folder's output/ (result_frames.h of the run folder for
// the format). Cells that are not selected hold the no-data value. All statistics
// are formed in single precision.
//
// The files are written under temporary names next to their result names while the
// run goes on and renamed into place only when all of them are complete, so that a
// run that fails or is interrupted leaves the results of an earlier run as they
// were. The console shows what writing them at the end shows: the three "Write"
// lines after the time loop, and a failure right after the line of its file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine_log.h"
#include "result_frames.h"
#include "run_plan.h"
#include "cell_grid.h"
#include "river_list.h"
#include "run_parameters.h"
#include "series_netcdf.h"
#include "series_table.h"

namespace runoff {

// Mean of the step outflows of (day index d, hour index h): a single-precision sum
// in step order, divided by the step count.
float HourlyMeanDischarge(const GridCell& cell, int d, int h, int stepsPerHour);
// From the 24 hourly means of one day: their single-precision sum in hour order / 24,
// and their maximum, never below 0.
float DailyMeanDischarge(const float* hourlyMeans);
float DailyMaxDischarge(const float* hourlyMeans);

// The hourly means of every day and hour of a cell, day-major (durationDays x 24).
std::vector<float> HourlyMeans(const GridCell& cell, int durationDays, int stepsPerHour);


struct ResultTarget {
  std::string path;           // the result name in the run folder
  std::string shown;          // the same as the console shows it ("./output/...")
  std::string temporaryPath;  // written here until the run has succeeded; empty: in place
  ResultWriter writer;
};

// What a run writes: the daily grids always; the hourly grids unless left out; and
// when cells are named, the table of their hourly series (series_table.h), whose
// values are those the hourly grids hold for them.
// The table goes to series.csv as text, or to series.nc in its NetCDF form
// (series_netcdf.h), which is made from the values when the run has succeeded: until
// then series.nc.partial holds them as the hourly file does (4-byte floats, hour
// after hour, a value per cell in the order named).
enum class SeriesFormat { Csv, Netcdf };
struct ResultOutputs {
  bool hourlyGrids = true;
  std::vector<TableCell> seriesCells;  // empty: no table
  SeriesFormat seriesFormat = SeriesFormat::Csv;
  SeriesPlaces seriesPlaces;  // the first day (both forms), the NetCDF form's cell centres
};
inline constexpr const char* kSeriesTableFile = "series.csv";
// series.csv or series.nc.
const char* SeriesTableFile(SeriesFormat format);
enum ResultFileIndex : int { kDailyMeanTarget = 0, kDailyMaxTarget = 1, kHourlyTarget = 2, kSeriesTarget = 3 };
inline constexpr int kResultTargets = 4;

// The files in the order daily mean, daily maximum, hourly, series table; the
// console shows the "Write" lines of those written, in that order.
struct ResultFileSet {
  ResultTarget files[kResultTargets];
  bool written[kResultTargets] = {true, true, true, false};
  int failedFile = -1;        // the first file that could not be written
  int linesBeforeFailure = kResultTargets;  // files before this one show their "Write" line
  bool committed = false;
  // The series table: each column's value index within a frame (file order), and
  // the hours written so far.
  std::vector<TableCell> seriesCells;
  std::vector<std::int64_t> seriesIndex;
  std::int64_t seriesHours = 0;
  SeriesFormat seriesFormat = SeriesFormat::Csv;
  SeriesPlaces seriesPlaces;
  std::string seriesNetcdfPath;  // the NetCDF form while it is made

  ResultFileSet() = default;
  ResultFileSet(const ResultFileSet&) = delete;
  ResultFileSet& operator=(const ResultFileSet&) = delete;
  ~ResultFileSet();  // removes the temporary files of a run that did not succeed
};

// The value index within a frame (file order) of each cell.
std::vector<std::int64_t> FrameValueIndex(const std::vector<TableCell>& cells, int areaColumns);
// Creates the temporary files in folder (shown as shownFolder); tells nothing. A failure is kept in the
// set and reported by CommitResultFiles. areaColumns places the series cells.
void OpenResultFileSet(ResultFileSet& set, const std::string& folder, const std::string& shownFolder,
                       const ResultOutputs& outputs = {}, int areaColumns = 0);
// The series table's lines of dayCount days: column n takes its 24 x dayCount
// hourly means from means + columnSlots[n] x stride (or no data, or 0, as
// AppendResultDays). False once any file has failed.
bool AppendSeriesDays(ResultFileSet& set, int dayCount, const std::vector<std::int32_t>& columnSlots,
                      const float* means, std::size_t stride);
// Appends the frames of dayCount days: the daily frames of a day, then its hourly
// frames, day by day. Cell k of the file order takes its 24 x dayCount hourly means
// from means + slots[k] x stride. False once any file has failed.
bool AppendResultDays(ResultFileSet& set, int dayCount, const std::vector<std::int32_t>& slots,
                      const float* means, std::size_t stride);
// Tells the "Write" lines, closes the files and renames them into place; stops
// after the line of the first file that could not be written. A run without hourly
// grids removes the hourly file of an earlier run, which would not match the others.
void CommitResultFiles(ResultFileSet& set, const EngineLog& log);
// For the program's entry: SIGINT and SIGTERM remove the temporary files of the run in
// progress, "runoff_simulation: interrupted" goes to standard error, and the process
// ends by the signal as it would have ended without this (interruption.h).
void RemoveTemporaryResultsOnInterrupt();
// For a run that keeps checkpoints: SIGINT and SIGTERM leave the temporary files of
// the set opened last, which a resumed run goes on with.
void KeepTemporaryResultsOnInterrupt();
// The console of a failed set and its stop; nothing when no file has failed.
void StopOnResultFailure(const ResultFileSet& set, const EngineLog& log);

// The slots of the file order for cells whose hourly means are given per cell in
// grid order (the plain loop): slot = index into grid.cells, or kNoDataSlot.
std::vector<std::int32_t> GridResultSlots(const CellGrid& grid, const RiverList& rivers);

// Writes the three files from the hourlyMeans of the selected cells (a selected cell
// without them was never simulated and is written as 0).
void WriteResultFiles(const CellGrid& grid, const RiverList& rivers, const RunParameters& parameters,
                      const std::string& folder, const std::string& shownFolder, const ResultOutputs& outputs,
                      const EngineLog& log);

// Releases the discharge arrays, the outflow series and the hourly means of a cell.
void ReleaseCellStorage(GridCell& cell);

}  // namespace runoff
