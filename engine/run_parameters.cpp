#include "run_parameters.h"

#include <iostream>
#include <string>

#include "stop.h"

namespace runoff {

namespace {

void Line(const char* text) { std::cout << text << std::endl; }

// The echo as reading goes: a heading when it is reached, a line with values once
// they are read; it ends where a value is missing, so that the stop follows exactly
// the lines before it. Gives whether every value was read.
bool EchoParameters(const RunParameters& p, int valuesRead) {
  auto have = [&](int number) { return valuesRead >= number; };
  Line("1) Reading parameters for study area.");
  if (!have(2)) return false;
  std::cout << "  Number of col : " << p.areaColumns << "  Number of row : " << p.areaRows
            << std::endl;
  if (!have(4)) return false;
  std::cout << " Sorth West corner Longitude (degree) : " << p.areaSouthWestLongitude
            << " Latitude (deg) : " << p.areaSouthWestLatitude << std::endl;

  Line("2) Reading parameters for input data.");
  if (!have(6)) return false;
  std::cout << "  Number of col : " << p.inputColumns << "  Number of row : " << p.inputRows
            << std::endl;
  if (!have(7)) return false;
  std::cout << "  Input data grid size of x-direction : " << p.inputCellSizeX << std::endl;
  if (!have(8)) return false;
  std::cout << "  Input data grid size of y-direction : " << p.inputCellSizeY << std::endl;
  if (!have(9)) return false;
  std::cout << "  Longitude of the center of the Southwest corner of input data (degree) : "
            << p.inputSouthWestLongitude << std::endl;
  if (!have(10)) return false;
  std::cout << "  Latitude of the center of the Southwest corner of input data (degree) : "
            << p.inputSouthWestLatitude << std::endl;

  Line("3) Reading parameters for simuration duration.");
  if (!have(11)) return false;
  std::cout << "  Simulation duration (days) : " << p.durationDays << std::endl;

  Line("4) Reading parameters for finite difference condition.");
  if (!have(12)) return false;
  std::cout << "  Finite difference time step (sec) : " << p.timeStepSeconds << std::endl;
  if (!have(13)) return false;
  std::cout << "  Finite difference space step : " << p.spaceStep << std::endl;
  if (!have(14)) return false;
  std::cout << "  Finite difference weight : " << p.differenceWeight << std::endl;

  Line("5) Reading parameters for kinematic wave model.");
  if (!have(15)) return false;
  std::cout << "  Manning roughmess coefficient for slope [m-s unit] : " << p.slopeManning
            << std::endl;
  if (!have(16)) return false;
  std::cout << "  Hydraulic conductivity [m-s] : " << p.hydraulicConductivity << std::endl;
  if (!have(17)) return false;
  std::cout << "  Depth of capillary and non-capillary soil layers [m] : " << p.soilDepth
            << std::endl;
  if (!have(18)) return false;
  std::cout << "  Depth of capillary soil layers [m] : " << p.capillaryDepth << std::endl;
  if (!have(19)) return false;
  std::cout << "  Exponent constant of unsaturated hydraulic conductivity : "
            << p.conductivityExponent << std::endl;
  if (!have(20)) return false;
  std::cout << "  Manning roughmess coefficient for channel [m-s unit] : " << p.channelManning
            << std::endl;
  if (!have(21)) return false;
  std::cout << "  Area to classify slope and channel : " << p.channelAreaThreshold << std::endl;

  Line("6) Reading itinial discharge for kinematic wave model.");
  if (!have(22)) return false;
  std::cout << "  Initial runoff height [mm/hr] : " << p.initialRunoffHeight << std::endl;
  return true;
}

}  // namespace

RunParameters ReadRunParameters(const std::string& path) {
  Line("Reading parameters for runoff simulation.");
  const ParameterReading reading = ReadParameterFile(path, kParameterCount);
  if (!reading.opened) Stop("param-event.dat cannot open.");
  const RunParameters p = ToRunParameters(reading);
  if (!EchoParameters(p, reading.valuesRead)) {
    Stop("param-event.dat: value " + std::to_string(reading.valuesRead + 1) +
         " is missing or not a number.");
  }
  const std::string violation = FirstRangeViolation(p, AllRangeRules());
  if (!violation.empty()) Stop(violation);
  return p;
}

}  // namespace runoff
