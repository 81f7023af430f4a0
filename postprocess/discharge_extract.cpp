#include "discharge_extract.h"

#include <cstdio>
#include <iostream>

#include "raw_output_file.h"
#include "stop.h"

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
  return "./" + std::to_string(cell.columnNumber) + "-" + std::to_string(cell.rowNumber) +
         "_discharge.dat";
}

std::string SeriesLine(std::int64_t hour, float value) {
  // %g with six digits is the stream's default notation for a float.
  char line[64];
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
