/*
 * Reads the leading values of the run-parameter file, echoes them and derives the hour count of
 * the run. The values are read in one go before the first of them is printed; ToPrefix arranges
 * them and EchoPrefix prints up to the first missing one, so that the stop message follows the
 * echo. The range checks come after a complete echo, and the hour count is formed only once they
 * have passed.
 */
#include "parameter_prefix.h"

#include <iostream>
#include <string>

#include "parameter_file.h"
#include "stop.h"

namespace runoff {

namespace {

const char* const kParameterPath = "../param-event.dat";

// The echo as reading goes: a heading when it is reached, a line with values once
// they are read; it ends where a value is missing, so that the stop follows exactly
// the lines before it. Gives whether all eleven values were read.
bool EchoPrefix(const ParameterPrefix& p, int valuesRead, bool image) {
  // number is a value's place in the file, counted from 1. With three values read, the grid size
  // is printed, have(4) fails before the corner line, and the caller names value 4 as missing.
  auto have = [&](int number) { return valuesRead >= number; };
  if (image) std::cout << "1) Reading parameters for study area." << std::endl;
  if (!have(2)) return false;
  std::cout << "  Number of col : " << p.areaColumns << "  Number of row : " << p.areaRows
            << std::endl;
  if (!have(4)) return false;
  std::cout << " Sorth West corner Longitude (degree) : " << p.areaSouthWestLongitude
            << " Latitude (deg) : " << p.areaSouthWestLatitude << std::endl;
  if (image) std::cout << "2) Reading parameters for input data." << std::endl;
  if (!have(6)) return false;
  std::cout << "  Number of col : " << p.inputColumns << "  Number of row : " << p.inputRows
            << std::endl;
  if (!have(7)) return false;
  std::cout << "  Input data grid size of x-direction : " << p.inputCellSizeX << std::endl;
  if (!have(8)) return false;
  std::cout << "  Input data grid size of y-direction : " << p.inputCellSizeY << std::endl;
  if (!have(9)) return false;
  std::cout << "  West corner longitude of input data : " << p.inputSouthWestLongitude
            << std::endl;
  if (!have(10)) return false;
  std::cout << "  South corner latitude of input data : " << p.inputSouthWestLatitude
            << std::endl;
  std::cout << "3) Reading parameters for simuration duration." << std::endl;
  if (!have(11)) return false;
  std::cout << "  Simulation duration (days) : " << p.durationDays << std::endl;
  if (image) std::cout << std::endl;
  return true;
}

// The corner is kept as read in double precision, the rest as the record holds it.
ParameterPrefix ToPrefix(const ParameterReading& reading) {
  // numbers counts from 0, so entries 2 and 3 are the third and fourth values of the file. The
  // closing 0 is the hour count, which ReadParameterPrefix fills in after its checks.
  const RunParameters r = ToRunParameters(reading);
  return ParameterPrefix{r.areaColumns,      r.areaRows,
                         reading.numbers[2].real, reading.numbers[3].real,
                         r.inputColumns,     r.inputRows,
                         r.inputCellSizeX,   r.inputCellSizeY,
                         r.inputSouthWestLongitude, r.inputSouthWestLatitude,
                         r.durationDays,     0};
}

}  // namespace

ParameterPrefix ReadParameterPrefix(PrefixEcho echo) {
  const bool image = echo == PrefixEcho::Image;
  std::cout << "Reading parameters for runoff simulation." << std::endl;
  const ParameterReading reading =
      ReadParameterFile(kParameterPath, kParameterPrefixCount, RealValues::AllDouble);
  if (!reading.opened) {
    if (image) StopAfterKey("param-event.dat cannot open.");
    Stop("param-event.dat cannot open.");
  }
  ParameterPrefix p = ToPrefix(reading);
  if (!EchoPrefix(p, reading.valuesRead, image)) {
    Stop("param-event.dat: value " + std::to_string(reading.valuesRead + 1) +
         " is missing or not a number.");
  }

  // The rest of this record keeps its defaults, so the check is limited to places 1, 2 and 11:
  // columns, rows and duration, the values that are not for the echo alone.
  RunParameters area;
  area.areaColumns = p.areaColumns;
  area.areaRows = p.areaRows;
  area.durationDays = p.durationDays;
  const std::string violation = FirstRangeViolation(area, {1, 2, 11});
  if (!violation.empty()) Stop(violation);
  // Widened before the multiplication: 100,000,000 days give 2,400,000,000 hours, more than a
  // 32-bit int holds.
  p.Max_time_counter = std::int64_t{p.durationDays} * 24;
  return p;
}

}  // namespace runoff
