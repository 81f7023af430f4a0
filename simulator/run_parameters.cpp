/*
 * Reads the parameter file of a run into one structure, strictly by position: the order of the
 * Next calls is the file format. Each value is echoed to standard output soon after it is scanned,
 * so the console shows how far the reading came before a stop. Only when all values are in are
 * their ranges checked, and only then is the number of time steps per hour derived from them.
 */
#include "run_parameters.h"

#include <iostream>
#include <string>

#include "stop.h"
#include "text_scanner.h"

namespace {

// Reads value number `index` (from 1) or stops, naming it.
struct ValueReader {
  TextScanner scanner;
  int index = 0;

  template <typename T>
  T Next() {
    // Counted before the scan, so the first value is number 1 and a bad durationDays, the eleventh
    // call, is reported as value 11.
    ++index;
    T value{};
    bool ok;
    // The branch is chosen at compile time because the scan functions take the value by its own
    // type. Any T other than int and float goes to ScanDouble, so T has to be double there. A
    // float is scanned directly as a float, not as a double narrowed afterwards.
    if constexpr (std::is_same_v<T, int>) {
      ok = ScanInt(scanner, value);
    } else if constexpr (std::is_same_v<T, float>) {
      ok = ScanFloat(scanner, value);
    } else {
      ok = ScanDouble(scanner, value);
    }
    if (!ok) {
      Stop("param-event.dat: value " + std::to_string(index) + " is missing or not a number.");
    }
    return value;
  }
};

// The endl flushes each heading, so it is already out if reading the next value stops the run.
void Line(const char* text) { std::cout << text << std::endl; }

// The caller passes the condition that must hold, not the one that fails. A NaN therefore stops
// the run as well, because NaN > 0 is false.
void CheckRange(bool holds, const char* field, const char* rule) {
  if (!holds) Stop(std::string("param-event.dat: ") + field + " must be " + rule + ".");
}

void CheckRanges(const RunParameters& p) {
  CheckRange(p.areaColumns >= 1, "areaColumns", "at least 1");
  CheckRange(p.areaRows >= 1, "areaRows", "at least 1");
  CheckRange(p.inputColumns >= 1, "inputColumns", "at least 1");
  CheckRange(p.inputRows >= 1, "inputRows", "at least 1");
  CheckRange(p.durationDays >= 0, "durationDays", "at least 0");
  // Both ends protect the division that follows in ReadRunParameters: 0 would divide by zero, and
  // 3601 would give 3600 / 3601 = 0 steps per hour.
  CheckRange(p.timeStepSeconds >= 1 && p.timeStepSeconds <= 3600, "timeStepSeconds",
             "from 1 to 3600");
  // MakeRunPlan gives each cell spaceStep + 1 nodes, so the smallest allowed value leaves two.
  CheckRange(p.spaceStep >= 1, "spaceStep", "at least 1");
  CheckRange(p.slopeManning > 0, "slopeManning", "greater than 0");
  CheckRange(p.hydraulicConductivity > 0, "hydraulicConductivity", "greater than 0");
  CheckRange(p.capillaryDepth > 0, "capillaryDepth", "greater than 0");
  CheckRange(p.conductivityExponent > 0, "conductivityExponent", "greater than 0");
  CheckRange(p.channelManning > 0, "channelManning", "greater than 0");
}

}  // namespace

RunParameters ReadRunParameters(const std::string& path) {
  Line("Reading parameters for runoff simulation.");
  ValueReader in;
  if (!OpenTextScanner(in.scanner, path, 4096)) Stop("param-event.dat cannot open.");

  // Heading lines come when reached; a line with values after all of them are read.
  RunParameters p;
  Line("1) Reading parameters for study area.");
  // The reads must stay separate statements in file order. Moving one, or adding a parameter in
  // the middle, shifts every later value to the wrong field, and as long as the numbers still scan
  // nothing reports it.
  p.areaColumns = in.Next<int>();
  p.areaRows = in.Next<int>();
  std::cout << "  Number of col : " << p.areaColumns << "  Number of row : " << p.areaRows
            << std::endl;
  // The corner of the study area is read as float, while that of the rain grid further down is
  // read as double; changing the type here changes the stored value and so the positions computed
  // from it.
  p.areaSouthWestLongitude = in.Next<float>();
  p.areaSouthWestLatitude = in.Next<float>();
  std::cout << " Sorth West corner Longitude (degree) : " << p.areaSouthWestLongitude
            << " Latitude (deg) : " << p.areaSouthWestLatitude << std::endl;

  Line("2) Reading parameters for input data.");
  p.inputColumns = in.Next<int>();
  p.inputRows = in.Next<int>();
  std::cout << "  Number of col : " << p.inputColumns << "  Number of row : " << p.inputRows
            << std::endl;
  p.inputCellSizeX = in.Next<double>();
  std::cout << "  Input data grid size of x-direction : " << p.inputCellSizeX << std::endl;
  p.inputCellSizeY = in.Next<double>();
  std::cout << "  Input data grid size of y-direction : " << p.inputCellSizeY << std::endl;
  p.inputSouthWestLongitude = in.Next<double>();
  std::cout << "  Longitude of the center of the Southwest corner of input data (degree) : "
            << p.inputSouthWestLongitude << std::endl;
  p.inputSouthWestLatitude = in.Next<double>();
  std::cout << "  Latitude of the center of the Southwest corner of input data (degree) : "
            << p.inputSouthWestLatitude << std::endl;

  Line("3) Reading parameters for simuration duration.");
  p.durationDays = in.Next<int>();
  std::cout << "  Simulation duration (days) : " << p.durationDays << std::endl;

  Line("4) Reading parameters for finite difference condition.");
  p.timeStepSeconds = in.Next<int>();
  std::cout << "  Finite difference time step (sec) : " << p.timeStepSeconds << std::endl;
  p.spaceStep = in.Next<int>();
  std::cout << "  Finite difference space step : " << p.spaceStep << std::endl;
  p.differenceWeight = in.Next<double>();
  std::cout << "  Finite difference weight : " << p.differenceWeight << std::endl;

  Line("5) Reading parameters for kinematic wave model.");
  p.slopeManning = in.Next<double>();
  std::cout << "  Manning roughmess coefficient for slope [m-s unit] : " << p.slopeManning
            << std::endl;
  p.hydraulicConductivity = in.Next<double>();
  std::cout << "  Hydraulic conductivity [m-s] : " << p.hydraulicConductivity << std::endl;
  p.soilDepth = in.Next<double>();
  std::cout << "  Depth of capillary and non-capillary soil layers [m] : " << p.soilDepth
            << std::endl;
  p.capillaryDepth = in.Next<double>();
  std::cout << "  Depth of capillary soil layers [m] : " << p.capillaryDepth << std::endl;
  p.conductivityExponent = in.Next<double>();
  std::cout << "  Exponent constant of unsaturated hydraulic conductivity : "
            << p.conductivityExponent << std::endl;
  p.channelManning = in.Next<double>();
  std::cout << "  Manning roughmess coefficient for channel [m-s unit] : " << p.channelManning
            << std::endl;
  // An integer between real values: a file that gives this threshold with a fraction does not
  // match the type asked for here.
  p.channelAreaThreshold = in.Next<int>();
  std::cout << "  Area to classify slope and channel : " << p.channelAreaThreshold << std::endl;

  Line("6) Reading itinial discharge for kinematic wave model.");
  p.initialRunoffHeight = in.Next<double>();
  std::cout << "  Initial runoff height [mm/hr] : " << p.initialRunoffHeight << std::endl;
  // Reading ends with the twenty-second value; whatever follows it in the file is not looked at.
  CloseTextScanner(in.scanner);

  CheckRanges(p);
  // Integer division, valid only after CheckRanges. A step of 600 s gives 6 steps per hour; a step
  // of 7 s gives 514, which cover 3598 s of the hour.
  p.stepsPerHour = 3600 / p.timeStepSeconds;
  return p;
}
