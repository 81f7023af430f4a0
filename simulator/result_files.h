// The simulator's results: the discharge statistics of every selected cell, written
// to the three result files of "./output/" (result_frames.h of the run folder for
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

#include "result_frames.h"
#include "cell_grid.h"
#include "river_list.h"
#include "run_parameters.h"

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

// Where the values of a study-area cell come from, in the file order of the cells:
// a slot of the means given to AppendResultDays, or one of these.
constexpr std::int32_t kNoDataSlot = -1;     // not selected: -9999
constexpr std::int32_t kNeverRunSlot = -2;   // selected, never simulated: 0

struct ResultTarget {
  std::string path;           // the result name, as the console shows it
  std::string temporaryPath;  // written here until the run has succeeded; empty: in place
  ResultWriter writer;
};

// The three files in the order daily mean, daily maximum, hourly.
struct ResultFileSet {
  ResultTarget files[3];
  int failedFile = -1;        // the first file that could not be written
  int linesBeforeFailure = 3; // "Write" lines the console shows before its message
  bool committed = false;

  ResultFileSet() = default;
  ResultFileSet(const ResultFileSet&) = delete;
  ResultFileSet& operator=(const ResultFileSet&) = delete;
  ~ResultFileSet();  // removes the temporary files of a run that did not succeed
};

// Creates the three temporary files in folder; prints nothing. A failure is kept in
// the set and reported by CommitResultFiles.
void OpenResultFileSet(ResultFileSet& set, const std::string& folder = "./output/");
// Appends the frames of dayCount days: the daily frames of a day, then its hourly
// frames, day by day. Cell k of the file order takes its 24 x dayCount hourly means
// from means + slots[k] x stride. False once any file has failed.
bool AppendResultDays(ResultFileSet& set, int dayCount, const std::vector<std::int32_t>& slots,
                      const float* means, std::size_t stride);
// Prints the three "Write" lines, closes the files and renames them into place; stops
// after the line of the first file that could not be written.
void CommitResultFiles(ResultFileSet& set);
// For the program's entry: SIGINT and SIGTERM remove the temporary files of the run in
// progress, then end the process by the signal as it would have ended without this.
void RemoveTemporaryResultsOnInterrupt();
// The console of a failed set and its stop; nothing when no file has failed.
void StopOnResultFailure(const ResultFileSet& set);

// The slots of the file order for cells whose hourly means are given per cell in
// grid order (the plain loop): slot = index into grid.cells, or kNoDataSlot.
std::vector<std::int32_t> GridResultSlots(const CellGrid& grid, const RiverList& rivers);

// Writes the three files from the hourlyMeans of the selected cells (a selected cell
// without them was never simulated and is written as 0).
void WriteResultFiles(const CellGrid& grid, const RiverList& rivers,
                      const RunParameters& parameters, const std::string& folder = "./output/");

// Releases the discharge arrays, the outflow series and the hourly means of a cell.
void ReleaseCellStorage(GridCell& cell);

}  // namespace runoff
