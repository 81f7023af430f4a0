/*
 * Reads the parameters of a run, echoes them to the log and returns them only when all are present
 * and within the range rules. The number of values read steers the echo: it breaks off at the
 * first missing value, and the stop naming that value follows. The range rules are checked last,
 * so a value out of range has already been echoed when the run stops.
 */
#include "run_parameters.h"

#include <sstream>
#include <string>

#include "stop.h"

namespace runoff {

namespace {

// One line of the echo, formatted as a fresh stream formats it (six significant
// digits), whatever the caller's console holds.
struct EchoLine {
  explicit EchoLine(const EngineLog& to) : log(to) {}
  // Held by reference, so the log must outlive the line; a temporary used within one statement
  // meets this.
  const EngineLog& log;
  std::ostringstream text;
  // Gives back the same line, so that a chain of values gathers in one text before anything is
  // told.
  template <typename T>
  EchoLine& operator<<(const T& value) {
    text << value;
    return *this;
  }
  // The line is told when the temporary dies at the end of its statement, so a chain reaches the
  // log as one whole line. A named EchoLine would be told only at the end of its scope, out of
  // order.
  ~EchoLine() {
    text << '\n';
    Tell(log, text.str());
  }
};

// The echo as reading goes: a heading when it is reached, a line with values once
// they are read; it ends where a value is missing, so that the stop follows exactly
// the lines before it. Gives whether every value was read.
bool EchoParameters(const RunParameters& p, int valuesRead, const EngineLog& log) {
  // The temporary dies inside the lambda, so the heading is out before the next check can return.
  auto Line = [&](const char* text) { EchoLine{log} << text; };
  // Values count from 1. With 5 read, heading 2 is still told, have(6) fails, and the stop names
  // value 6.
  auto have = [&](int number) { return valuesRead >= number; };
  Line("1) Reading parameters for study area.");
  // Two values share the next line, so the check is for the second one; with a single value read
  // the line is left out whole.
  if (!have(2)) return false;
  EchoLine{log} << "  Number of col : " << p.areaColumns << "  Number of row : " << p.areaRows;
  if (!have(4)) return false;
  EchoLine{log} << " Sorth West corner Longitude (degree) : " << p.areaSouthWestLongitude
            << " Latitude (deg) : " << p.areaSouthWestLatitude;

  Line("2) Reading parameters for input data.");
  if (!have(6)) return false;
  EchoLine{log} << "  Number of col : " << p.inputColumns << "  Number of row : " << p.inputRows;
  if (!have(7)) return false;
  EchoLine{log} << "  Input data grid size of x-direction : " << p.inputCellSizeX;
  if (!have(8)) return false;
  EchoLine{log} << "  Input data grid size of y-direction : " << p.inputCellSizeY;
  if (!have(9)) return false;
  EchoLine{log} << "  Longitude of the center of the Southwest corner of input data (degree) : "
            << p.inputSouthWestLongitude;
  if (!have(10)) return false;
  EchoLine{log} << "  Latitude of the center of the Southwest corner of input data (degree) : "
            << p.inputSouthWestLatitude;

  Line("3) Reading parameters for simuration duration.");
  if (!have(11)) return false;
  EchoLine{log} << "  Simulation duration (days) : " << p.durationDays;

  Line("4) Reading parameters for finite difference condition.");
  if (!have(12)) return false;
  EchoLine{log} << "  Finite difference time step (sec) : " << p.timeStepSeconds;
  if (!have(13)) return false;
  EchoLine{log} << "  Finite difference space step : " << p.spaceStep;
  if (!have(14)) return false;
  EchoLine{log} << "  Finite difference weight : " << p.differenceWeight;

  Line("5) Reading parameters for kinematic wave model.");
  if (!have(15)) return false;
  EchoLine{log} << "  Manning roughmess coefficient for slope [m-s unit] : " << p.slopeManning;
  if (!have(16)) return false;
  EchoLine{log} << "  Hydraulic conductivity [m-s] : " << p.hydraulicConductivity;
  if (!have(17)) return false;
  EchoLine{log} << "  Depth of capillary and non-capillary soil layers [m] : " << p.soilDepth;
  if (!have(18)) return false;
  EchoLine{log} << "  Depth of capillary soil layers [m] : " << p.capillaryDepth;
  if (!have(19)) return false;
  EchoLine{log} << "  Exponent constant of unsaturated hydraulic conductivity : "
            << p.conductivityExponent;
  if (!have(20)) return false;
  EchoLine{log} << "  Manning roughmess coefficient for channel [m-s unit] : " << p.channelManning;
  if (!have(21)) return false;
  EchoLine{log} << "  Area to classify slope and channel : " << p.channelAreaThreshold;

  // With 21 values read this heading is still told, and the stop then names value 22.
  Line("6) Reading itinial discharge for kinematic wave model.");
  if (!have(22)) return false;
  EchoLine{log} << "  Initial runoff height [mm/hr] : " << p.initialRunoffHeight;
  return true;
}

}  // namespace

RunParameters ReadRunParameters(const std::string& path, const EngineLog& log) {
  Tell(log, "Reading parameters for runoff simulation.\n");
  const ParameterReading reading = ReadParameterFile(path, kParameterCount);
  if (!reading.opened) Stop("param-event.dat cannot open.");
  // An incomplete reading is converted too, so p must not be used beyond the echo until the echo
  // has found all values.
  const RunParameters p = ToRunParameters(reading);
  if (!EchoParameters(p, reading.valuesRead, log)) {
    // Reading ends at the first bad value, so the one after the last value read is the one to
    // name.
    Stop("param-event.dat: value " + std::to_string(reading.valuesRead + 1) +
         " is missing or not a number.");
  }
  // An empty text means that no rule is broken; otherwise only the first violation is told.
  const std::string violation = FirstRangeViolation(p, AllRangeRules());
  if (!violation.empty()) Stop(violation);
  return p;
}

}  // namespace runoff
