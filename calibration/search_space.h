// The values of param-event.dat that a calibration changes, and the box in which it
// searches each of them. The optimiser works on [0, 1] for every value: linearly
// between its bounds, or in the logarithm of the value for the conductivity and the
// roughness values, which act through their order of magnitude.
#pragma once

#include <string>
#include <vector>

#include "parameter_file.h"

namespace runoff {

struct CalibratedValue {
  int number = 0;  // value number in param-event.dat, from 1
  std::string name;
  double low = 0;
  double high = 0;
  bool logScale = false;
};

inline constexpr const char* kDefaultCalibratedValues =
    "slopeManning,channelManning,hydraulicConductivity,soilDepth,conductivityExponent";

// The values of a comma-separated list of names, each with its default box. Only
// the soil and roughness values and the initial runoff height can be calibrated;
// a usage error (UsageError) on any other name, an empty list and a name given twice.
std::vector<CalibratedValue> CalibratedValues(const std::string& list);
// Sets the box of one value from "NAME=LOW:HIGH"; a usage error when NAME is not calibrated,
// LOW is not below HIGH, or a bound breaks the range rules of param-event.dat.
void ApplyBounds(std::vector<CalibratedValue>& values, const std::string& text);
// The help lines: every value that can be calibrated with its default box.
std::string CalibratedValuesHelp();

// A value from its place in [0, 1], and back (clamped into the box).
double FromUnit(const CalibratedValue& value, double unit);
double ToUnit(const CalibratedValue& value, double number);

double ValueOf(const RunParameters& parameters, const CalibratedValue& value);
void SetValue(RunParameters& parameters, const CalibratedValue& value, double number);

}  // namespace runoff
