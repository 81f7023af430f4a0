/*
 * Copies the hourly values of chosen cells from a discharge result into text, one file per cell or
 * one table for all. A cell, typed in or found from a point, becomes a place within a frame; the
 * result is then read strictly forward, and values that are not wanted are read and dropped. Each
 * writer expects the stream at the first value of the first hour and closes it at the end, so an
 * opened result serves one writer call.
 */
#include "discharge_extract.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>

#include "model_geometry.h"
#include "raw_output_file.h"
#include "series_table.h"
#include "stop.h"

namespace runoff {

CellChoice AskForCell(const ParameterPrefix& prefix) {
  CellChoice cell;
  std::cout << "Input column number to extract data!" << std::endl;
  std::cout << "Column number begins from 1 from west." << std::endl;
  if (!(std::cin >> cell.columnNumber) || cell.columnNumber > prefix.areaColumns ||
      cell.columnNumber < 1) {
    Stop("Column number is out of range!");
  }
  std::cout << "Input row number to extract data!" << std::endl;
  std::cout << "Row number begins from 1 from south." << std::endl;
  if (!(std::cin >> cell.rowNumber) || cell.rowNumber > prefix.areaRows || cell.rowNumber < 1) {
    Stop("Row number is out of range!");
  }
  std::cout << "Column number : " << cell.columnNumber << " Row number : " << cell.rowNumber
            << std::endl;
  return cell;
}

std::string SeriesFileName(const CellChoice& cell) {
  // Column 12 and row 7 give ./12-7_discharge.dat, relative to the working directory.
  return "./" + std::to_string(cell.columnNumber) + "-" + std::to_string(cell.rowNumber) +
         "_discharge.dat";
}

std::string SeriesLine(std::int64_t hour, float value) {
  // %g with six digits is the stream's default notation for a float.
  char line[64];
  // Hour 3 with 12.345678 gives "3 12.3457". The longest line, a 20-character hour and a
  // 12-character value with blank and line feed, fits the buffer with room to spare.
  std::snprintf(line, sizeof line, "%lld %g\n", static_cast<long long>(hour),
                static_cast<double>(value));
  return line;
}

void WriteSeries(DischargeStream& discharge, const ParameterPrefix& prefix,
                 const CellChoice& cell) {
  const std::string name = SeriesFileName(cell);
  std::cout << "Write " << name << '\r';
  RawOutputFile series;
  if (!OpenRawOutputFile(series, name)) Stop("Time series discharge output file cannot open.");
  // Every value of every frame is read, in stored order; no seeking.
  float value = 0.0f;
  for (std::int64_t k = 1; k <= prefix.Max_time_counter; ++k) {
    for (int r = 1; r <= prefix.areaRows; ++r) {
      for (int c = 1; c <= prefix.areaColumns; ++c) {
        ReadDischargeValue(discharge, value);
        if (r == cell.rowNumber && c == cell.columnNumber) {
          WriteRawBytes(series, SeriesLine(k, value));
        }
      }
    }
  }
  CloseDischargeResult(discharge);
  CloseRawOutputFile(series);
}

bool CellAtPoint(const ParameterPrefix& prefix, double longitude, double latitude,
                 CellChoice& cell) {
  int column = 0, row = 0;
  if (!CellOfPoint(prefix.areaSouthWestLongitude, prefix.areaSouthWestLatitude,
                   prefix.areaColumns, prefix.areaRows, longitude, latitude, column, row)) {
    return false;
  }
  // CellOfPoint counts from 0 and CellChoice from 1. For a point outside the area the function has
  // already returned, and cell keeps what it held.
  cell.columnNumber = column + 1;
  cell.rowNumber = row + 1;
  return true;
}

namespace {

// Bytes gathered for an output before they are written, 65536. The size is tested after a line is
// added, so a piece can run over by part of a line.
constexpr std::size_t kSeriesPiece = std::size_t{1} << 16;

// One output of the walk: the cell's place in a frame and what receives its value.
struct Pick {
  std::int64_t index = 0;  // value number within a frame, counted from 0
  std::size_t target = 0;  // series file, or table column
};

std::int64_t FrameIndex(const ParameterPrefix& prefix, const CellChoice& cell) {
  // Widened before the multiplication so that a large area cannot overflow an int. With 400
  // columns, column 12 of row 7 is value 6 * 400 + 11 = 2411.
  return std::int64_t{cell.rowNumber - 1} * prefix.areaColumns + (cell.columnNumber - 1);
}

// Walks every value of every frame in stored order, as WriteSeries does, and hands
// the picked values of each frame to take(hour, target, value) in pick order, then
// calls endOfFrame(hour).
template <typename Take, typename EndOfFrame>
void WalkPicks(DischargeStream& discharge, const ParameterPrefix& prefix,
               std::vector<Pick> picks, Take take, EndOfFrame endOfFrame) {
  // In the order of their places the picks can be met with one cursor that moves forward through
  // the frame. The vector is a copy, so the caller's order stands, and the stable sort keeps picks
  // of the same cell in the order given.
  std::stable_sort(picks.begin(), picks.end(),
                   [](const Pick& a, const Pick& b) { return a.index < b.index; });
  const std::int64_t frameValues = std::int64_t{prefix.areaRows} * prefix.areaColumns;
  float value = 0.0f;
  for (std::int64_t k = 1; k <= prefix.Max_time_counter; ++k) {
    // The cursor starts again with each frame, as every frame holds the same picks.
    std::size_t next = 0;
    for (std::int64_t i = 0; i < frameValues; ++i) {
      ReadDischargeValue(discharge, value);
      // A loop and not a single test, because one value may go to several targets, as when a table
      // names a cell twice. Cells must lie inside the area: a pick with a negative index would
      // never match and would hold back all picks sorted after it.
      for (; next < picks.size() && picks[next].index == i; ++next) {
        take(k, picks[next].target, value);
      }
    }
    endOfFrame(k);
  }
}

}  // namespace

void WriteSeriesOfCells(DischargeStream& discharge, const ParameterPrefix& prefix,
                        const std::vector<CellChoice>& cells) {
  std::vector<CellChoice> distinct;
  for (const CellChoice& cell : cells) {
    const bool seen = std::any_of(distinct.begin(), distinct.end(), [&](const CellChoice& d) {
      return d.columnNumber == cell.columnNumber && d.rowNumber == cell.rowNumber;
    });
    // Keeps the first mention of each cell. Two entries for one cell would open the same file name
    // twice and write over each other.
    if (!seen) distinct.push_back(cell);
  }
  // One number n ties together a cell, its file, its pending text and the target of its pick.
  std::vector<RawOutputFile> files(distinct.size());
  std::vector<std::string> pending(distinct.size());
  std::vector<Pick> picks;
  for (std::size_t n = 0; n < distinct.size(); ++n) {
    const std::string name = SeriesFileName(distinct[n]);
    std::cout << "Write " << name << '\r';
    if (!OpenRawOutputFile(files[n], name)) {
      // Closes the whole list, including entries that were not opened yet, so CloseRawOutputFile
      // has to accept those.
      for (RawOutputFile& file : files) CloseRawOutputFile(file);
      Stop("Time series discharge output file cannot open.");
    }
    picks.push_back({FrameIndex(prefix, distinct[n]), n});
  }
  WalkPicks(
      discharge, prefix, picks,
      [&](std::int64_t k, std::size_t n, float value) {
        // Lines are gathered per file, since the walk moves from file to file within each hour and
        // would otherwise make one small write per cell and hour.
        pending[n] += SeriesLine(k, value);
        if (pending[n].size() >= kSeriesPiece) {
          WriteRawBytes(files[n], pending[n]);
          pending[n].clear();
        }
      },
      [](std::int64_t) {});
  CloseDischargeResult(discharge);
  for (std::size_t n = 0; n < files.size(); ++n) {
    // Writes what stayed below the piece size; for a short run this is the whole series.
    WriteRawBytes(files[n], pending[n]);
    CloseRawOutputFile(files[n]);
  }
}

void WriteSeriesTable(DischargeStream& discharge, const ParameterPrefix& prefix,
                      const std::vector<CellChoice>& cells, const std::string& path) {
  std::cout << "Write " << path << '\r';
  RawOutputFile table;
  if (!OpenRawOutputFile(table, path)) Stop(path + " cannot be written.");
  std::vector<TableCell> columns;
  for (const CellChoice& cell : cells) columns.push_back({cell.columnNumber, cell.rowNumber});
  // The header is the first pending text, so it precedes the first hour, and a run of no hours
  // still gives a table with its header.
  std::string pending = SeriesTableHeader(columns);
  std::vector<Pick> picks;
  // Repeated cells are kept here, unlike in the series files: each mention is a column of its own.
  for (std::size_t n = 0; n < cells.size(); ++n) picks.push_back({FrameIndex(prefix, cells[n]), n});
  // Needs no clearing between hours, because every column is picked once in each frame before
  // endOfFrame turns the row into a line.
  std::vector<float> row(cells.size());
  WalkPicks(
      discharge, prefix, picks, [&](std::int64_t, std::size_t n, float value) { row[n] = value; },
      [&](std::int64_t k) {
        AppendSeriesTableLine(pending, k, row.data(), row.size());
        if (pending.size() >= kSeriesPiece) {
          WriteRawBytes(table, pending);
          pending.clear();
        }
      });
  CloseDischargeResult(discharge);
  WriteRawBytes(table, pending);
  CloseRawOutputFile(table);
}

}  // namespace runoff
