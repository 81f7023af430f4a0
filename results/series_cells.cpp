/*
 * Turns the caller's choice of series cells into a checked list, taken either from the gauge
 * entries of the river list or from a text file read line by line. Both ways test each cell
 * against the study area before keeping it and end in Stop with the number of the offending line.
 * A list that is returned therefore holds at least one cell, and its cells all lie inside the
 * area.
 */
#include "series_cells.h"

#include <fstream>

#include "arguments.h"
#include "stop.h"

namespace runoff {

namespace {

bool Inside(const TableCell& cell, const RunParameters& parameters) {
  return cell.column >= 1 && cell.column <= parameters.areaColumns && cell.row >= 1 &&
         cell.row <= parameters.areaRows;
}

// Carriage returns count as blanks, so a line with a CRLF ending parses like any other: "12,7\r"
// becomes "12,7". A line of blanks alone becomes empty, which ReadSeriesCells skips.
std::string Trimmed(const std::string& line) {
  const char* blanks = " \t\r\v\f";
  const std::size_t first = line.find_first_not_of(blanks);
  if (first == std::string::npos) return std::string();
  return line.substr(first, line.find_last_not_of(blanks) - first + 1);
}

std::vector<TableCell> GaugeCells(const RunParameters& parameters, const std::string& riverListPath) {
  std::string text;
  if (!ReadRiverListText(riverListPath, text)) Stop("riverNumList.dat cannot open.");
  const RiverListText lines = SplitRiverList(text);
  std::vector<TableCell> cells;
  for (std::size_t k = 0; k < lines.records.size(); ++k) {
    const std::string where = "riverNumList.dat: line " + std::to_string(lines.lineNumbers[k]);
    RiverRecord record;
    if (!ParseRiverRecord(lines.records[k], record)) Stop(where + " does not hold eight numbers.");
    const TableCell cell{record.integers[0], record.integers[1]};
    // This test has to come before Inside, which refuses column 0 and would stop the run.
    if (cell.column == 0 && cell.row == 0) continue;  // a basin without a gauge cell
    if (!Inside(cell, parameters)) {
      Stop(where + ": the gauge cell " + TableCellLabel(cell) + " lies outside the study area.");
    }
    cells.push_back(cell);
  }
  if (cells.empty()) Stop("riverNumList.dat names no gauge cell.");
  return cells;
}

}  // namespace

std::vector<TableCell> ReadSeriesCells(const std::string& source, const RunParameters& parameters,
                                       const std::string& riverListPath) {
  if (source == kGaugeSeries) return GaugeCells(parameters, riverListPath);
  std::ifstream file(source);
  if (!file) Stop(source + " cannot open.");
  std::vector<TableCell> cells;
  std::string line;
  for (int number = 1; std::getline(file, line); ++number) {
    const std::string text = Trimmed(line);
    if (text.empty()) continue;
    const std::string where = source + ": line " + std::to_string(number);
    WholePair pair;
    try {
      pair = ParseWholePair("cell", text);
    } catch (const UsageError&) {
      Stop(where + " is not a cell COLUMN,ROW.");
    }
    const TableCell cell{pair.first, pair.second};
    if (!Inside(cell, parameters)) {
      Stop(where + ": the cell " + TableCellLabel(cell) + " lies outside the study area of " +
           std::to_string(parameters.areaColumns) + " columns and " + std::to_string(parameters.areaRows) +
           " rows.");
    }
    cells.push_back(cell);
  }
  // getline ends the loop at the end of the file and on a read error alike. Asking bad() first
  // keeps a failed read from being reported as a file without cells.
  if (file.bad()) Stop(source + " cannot be read.");
  if (cells.empty()) Stop(source + " names no cell.");
  return cells;
}

}  // namespace runoff
