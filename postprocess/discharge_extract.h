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

#include "discharge_reader.h"
#include "parameter_prefix.h"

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
