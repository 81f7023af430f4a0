// The time-series extractor: the hourly discharge of one grid cell, chosen at the
// keyboard, from the discharge result into the text file "./%d-%d_discharge.dat"
// (column number, then row number), one line "k value" per simulated hour.
//
// Both numbers count from 1 in stored order: the row from the south (the first
// stored row), the column from the west (the first value of a stored row). Values
// are copied unchanged, so a cell without a result shows the no-data value.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "discharge_reader.h"
#include "parameter_prefix.h"

namespace runoff {

struct CellChoice {
  int columnNumber = 0;  // 1 .. areaColumns, from the west
  int rowNumber = 0;     // 1 .. areaRows, from the south
};

// The dialogue: asks for the column, checks it, asks for the row, checks it, and
// echoes the choice. An answer out of range, or not readable as an integer, stops
// with the out-of-range message of that answer.
CellChoice AskForCell(const ParameterPrefix& prefix);

// "./%d-%d_discharge.dat" with the column number first.
std::string SeriesFileName(const CellChoice& cell);

// One line of the series file: the hour, a blank, the value in six-digit general
// notation, a line feed.
std::string SeriesLine(std::int64_t hour, float value);

// Prints the "Write " line (ended by a carriage return only), creates the series
// file and walks the whole open discharge result, writing one line per frame and
// handing each line to the file at once. Closes both files.
void WriteSeries(DischargeStream& discharge, const ParameterPrefix& prefix,
                 const CellChoice& cell);

// The study-area cell that holds a point given in degrees: cells are 1/120 degree
// (30 arc-seconds) square from the south-west corner of the area, the column counted
// from 1 at the west, the row from 1 at the south; a point on a cell's western or
// southern edge belongs to it. False when the point lies outside the area.
bool CellAtPoint(const ParameterPrefix& prefix, double longitude, double latitude,
                 CellChoice& cell);

// Several cells in one walk over the open discharge result: each cell's series to
// its SeriesFileName (a cell named twice gets one file), the same bytes as
// WriteSeries gives for it. Prints a "Write " line per file, as WriteSeries does,
// and opens every file before the walk. Closes the discharge result and the files.
void WriteSeriesOfCells(DischargeStream& discharge, const ParameterPrefix& prefix,
                        const std::vector<CellChoice>& cells);

// The same walk into one table: the header "hour,COLUMN-ROW,..." and a line
// "hour,value,..." per hour with a column per cell in the order given, values
// written as in the series files.
void WriteSeriesTable(DischargeStream& discharge, const ParameterPrefix& prefix,
                      const std::vector<CellChoice>& cells, const std::string& path);

}  // namespace runoff
