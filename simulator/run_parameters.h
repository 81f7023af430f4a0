// The run parameters of the simulator: the 22 values of "./param-event.dat", in
// file order, and the derived number of time steps per hour. Filled once at start
// and read-only afterwards. Values 3 and 4 are kept in single precision, as read.
#pragma once

#include <string>

struct RunParameters {
  int areaColumns = 0;               // cells
  int areaRows = 0;                  // cells
  float areaSouthWestLongitude = 0;  // degrees, the corner itself (not a cell centre)
  float areaSouthWestLatitude = 0;   // degrees
  int inputColumns = 0;              // rain grid points
  int inputRows = 0;
  double inputCellSizeX = 0;           // degrees
  double inputCellSizeY = 0;           // degrees
  double inputSouthWestLongitude = 0;  // degrees, centre of the south-west rain cell
  double inputSouthWestLatitude = 0;
  int durationDays = 0;
  int timeStepSeconds = 0;
  int spaceStep = 0;  // intervals per flow path
  double differenceWeight = 0;
  double slopeManning = 0;
  double hydraulicConductivity = 0;
  double soilDepth = 0;
  double capillaryDepth = 0;
  double conductivityExponent = 0;
  double channelManning = 0;
  int channelAreaThreshold = 0;  // flow-accumulation units
  double initialRunoffHeight = 0;  // mm/h
  int stepsPerHour = 0;  // 3600 / timeStepSeconds, the remainder dropped
};

// Prints the opening line, reads and echoes the 22 values, then checks their
// ranges. Stops the program when the file cannot be opened, a value is missing or
// not a number, or a value lies outside its range.
RunParameters ReadRunParameters(const std::string& path = "./param-event.dat");
