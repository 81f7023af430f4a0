// The run-parameter file "param-event.dat": 22 numbers separated by any white space,
// in the order of kParameterFields, nothing else (no labels, headings or comments).
// Every token is read with formatted extraction; text after the 22nd number is never
// read. The simulator reads all 22, the post-processors the first eleven, keeping
// values 3 and 4 in double precision where the simulator keeps them in single.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace runoff {

inline constexpr const char* kParameterFileName = "param-event.dat";
inline constexpr int kParameterCount = 22;
// Values 1 to 11 describe the study area, the rain grid and the period.
inline constexpr int kParameterPrefixCount = 11;

enum class ValueKind { Int, Float, Double };

struct ParameterField {
  const char* name;
  ValueKind kind;
};

// File order: field k (from 0) is value number k + 1.
extern const std::array<ParameterField, kParameterCount> kParameterFields;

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
  int channelAreaThreshold = 0;    // flow-accumulation units
  double initialRunoffHeight = 0;  // mm/h
  int stepsPerHour = 0;  // derived: 3600 / timeStepSeconds, the remainder dropped
};

// One value as read: the integer, single or double it was read as (by its kind).
struct ParameterNumber {
  int integer = 0;
  float single = 0;
  double real = 0;
};

struct ParameterReading {
  bool opened = false;
  // Values read, in order, before the first that is missing or not a number of its
  // kind; equal to the count asked for when all were read.
  int valuesRead = 0;
  std::vector<ParameterNumber> numbers;  // one per value asked for; unread ones 0
};

// How the real values are read: as their fields declare (the simulator), or every
// real value in double precision (the post-processors).
enum class RealValues { AsDeclared, AllDouble };

// Reads the first count values of the file at path.
ParameterReading ReadParameterFile(const std::string& path, int count,
                                   RealValues reals = RealValues::AsDeclared);

// The record of a reading (values not asked for or not read are 0), with stepsPerHour.
RunParameters ToRunParameters(const ParameterReading& reading);
// Value number (from 1) of a record, widened to double.
double ParameterAsDouble(const RunParameters& parameters, int number);

// Range rules the simulator applies, in value order; the post-processors apply those
// of values 1, 2 and 11. Gives the message of the first rule broken by one of the
// values listed, or an empty text.
std::string FirstRangeViolation(const RunParameters& parameters,
                                const std::vector<int>& valueNumbers);
// The value numbers of every range rule, in order.
std::vector<int> AllRangeRules();

// The shortest text that reads back as the same value.
std::string ShortestText(float value);
std::string ShortestText(double value);

// Degrees to 12 significant digits (far below a float's precision, which is all the
// simulator keeps of them, but free of the binary noise of sums such as 5.7 + 0.025).
std::string FormatDegrees(double value);

// The file's text: one value per line, each the shortest text that reads back as the
// same value of its kind.
std::string FormatParameterFile(const RunParameters& parameters);
// The file's text from values kept as text (tools that change some values and keep
// the others exactly as they were written).
std::string FormatParameterFile(const std::vector<std::string>& texts);
// The white-space separated words of the file, as texts; false when it cannot be
// opened.
bool ReadParameterWords(const std::string& path, std::vector<std::string>& words);

}  // namespace runoff
