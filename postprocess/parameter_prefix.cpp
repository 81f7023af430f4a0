#include "parameter_prefix.h"

#include <iostream>
#include <string>

#include "stop.h"
#include "stop_after_key.h"
#include "text_scanner.h"

namespace {

const char* const kParameterPath = "../param-event.dat";

[[noreturn]] void StopMissingValue(int valueNumber) {
  Stop("param-event.dat: value " + std::to_string(valueNumber) +
       " is missing or not a number.");
}

void ReadValue(TextScanner& scanner, int valueNumber, int& value) {
  if (!ScanInt(scanner, value)) StopMissingValue(valueNumber);
}

void ReadValue(TextScanner& scanner, int valueNumber, double& value) {
  if (!ScanDouble(scanner, value)) StopMissingValue(valueNumber);
}

}  // namespace

ParameterPrefix ReadParameterPrefix(PrefixEcho echo) {
  const bool image = echo == PrefixEcho::Image;
  std::cout << "Reading parameters for runoff simulation." << std::endl;
  TextScanner scanner;
  // The file is small; a small chunk spares the scanner's default 1 MiB buffer.
  if (!OpenTextScanner(scanner, kParameterPath, 4096)) {
    if (image) StopAfterKey("param-event.dat cannot open.");
    Stop("param-event.dat cannot open.");
  }

  // Each echo line follows the values it shows; a heading is printed when it is
  // reached, so a stop at a missing value leaves exactly the lines before it.
  ParameterPrefix p;
  if (image) std::cout << "1) Reading parameters for study area." << std::endl;
  ReadValue(scanner, 1, p.areaColumns);
  ReadValue(scanner, 2, p.areaRows);
  std::cout << "  Number of col : " << p.areaColumns << "  Number of row : " << p.areaRows
            << std::endl;
  ReadValue(scanner, 3, p.areaSouthWestLongitude);
  ReadValue(scanner, 4, p.areaSouthWestLatitude);
  std::cout << " Sorth West corner Longitude (degree) : " << p.areaSouthWestLongitude
            << " Latitude (deg) : " << p.areaSouthWestLatitude << std::endl;
  if (image) std::cout << "2) Reading parameters for input data." << std::endl;
  ReadValue(scanner, 5, p.inputColumns);
  ReadValue(scanner, 6, p.inputRows);
  std::cout << "  Number of col : " << p.inputColumns << "  Number of row : " << p.inputRows
            << std::endl;
  ReadValue(scanner, 7, p.inputCellSizeX);
  std::cout << "  Input data grid size of x-direction : " << p.inputCellSizeX << std::endl;
  ReadValue(scanner, 8, p.inputCellSizeY);
  std::cout << "  Input data grid size of y-direction : " << p.inputCellSizeY << std::endl;
  ReadValue(scanner, 9, p.inputSouthWestLongitude);
  std::cout << "  West corner longitude of input data : " << p.inputSouthWestLongitude
            << std::endl;
  ReadValue(scanner, 10, p.inputSouthWestLatitude);
  std::cout << "  South corner latitude of input data : " << p.inputSouthWestLatitude
            << std::endl;
  std::cout << "3) Reading parameters for simuration duration." << std::endl;
  ReadValue(scanner, 11, p.durationDays);
  CloseTextScanner(scanner);
  std::cout << "  Simulation duration (days) : " << p.durationDays << std::endl;
  if (image) std::cout << std::endl;

  if (p.areaColumns < 1) Stop("param-event.dat: areaColumns must be at least 1.");
  if (p.areaRows < 1) Stop("param-event.dat: areaRows must be at least 1.");
  if (p.durationDays < 0) Stop("param-event.dat: durationDays must be at least 0.");
  p.Max_time_counter = std::int64_t{p.durationDays} * 24;
  return p;
}
