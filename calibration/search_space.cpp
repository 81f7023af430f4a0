/*
 * Keeps the table of values that can be calibrated and maps each between its physical range and
 * the unit interval. CalibratedValues copies the chosen table rows, ApplyBounds may then narrow or
 * widen a copy's box, and FromUnit and ToUnit convert with whatever box the copy holds at that
 * time. Bounds therefore have to be applied before the first conversion. ValueOf and SetValue link
 * a row to the run parameters through its value number.
 */
#include "search_space.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "arguments.h"
#include "number_text.h"
#include "stop.h"

namespace runoff {

namespace {

// Default boxes: wide enough for the soils and channels of the basins the tools are
// made for, narrow enough that a budget of a few hundred simulations covers them.
const CalibratedValue kCalibratable[] = {
    {15, "slopeManning", 0.01, 2.0, true},
    {16, "hydraulicConductivity", 1e-4, 1.0, true},
    {17, "soilDepth", 0.3, 3.0, false},
    {18, "capillaryDepth", 0.02, 0.5, false},
    {19, "conductivityExponent", 1.0, 8.0, false},
    {20, "channelManning", 0.01, 0.15, true},
    {22, "initialRunoffHeight", 0.0, 2.0, false},
};

// Gives one part more than there are separators and keeps empty parts: "a,,b" gives three, and an
// empty text gives one empty part. An empty list of names thus reaches the name lookup and is
// refused there.
std::vector<std::string> SplitAt(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::size_t from = 0;
  while (true) {
    const std::size_t at = text.find(separator, from);
    parts.push_back(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
    if (at == std::string::npos) return parts;
    from = at + 1;
  }
}

// The range rule of the value broken by number, without the file's name; empty when
// none is.
std::string BrokenRule(const CalibratedValue& value, double number) {
  // Starts from default parameters and checks only the rules of this one value, so other values
  // cannot cause the message.
  RunParameters parameters;
  SetValue(parameters, value, number);
  std::string violation = FirstRangeViolation(parameters, {value.number});
  const std::string prefix = std::string(kParameterFileName) + ": ";
  if (violation.rfind(prefix, 0) == 0) violation.erase(0, prefix.size());
  return violation;
}

}  // namespace

// The result follows the order of the list, and its entries are copies, so later bounds leave the
// default table as it is.
std::vector<CalibratedValue> CalibratedValues(const std::string& list) {
  std::vector<CalibratedValue> values;
  for (const std::string& name : SplitAt(list, ',')) {
    const CalibratedValue* found = nullptr;
    for (const CalibratedValue& known : kCalibratable) {
      if (known.name == name) found = &known;
    }
    if (found == nullptr) {
      FailUsage("--parameters: '" + name + "' is no value that can be calibrated.");
    }
    for (const CalibratedValue& taken : values) {
      if (taken.name == name) FailUsage("--parameters: " + name + " is given twice.");
    }
    values.push_back(*found);
  }
  return values;
}

// The box is changed only after all checks have passed. Bounds given again for the same name
// replace the earlier ones.
void ApplyBounds(std::vector<CalibratedValue>& values, const std::string& text) {
  const std::size_t equals = text.find('=');
  const std::string name = text.substr(0, equals);
  auto found = std::find_if(values.begin(), values.end(),
                            [&](const CalibratedValue& value) { return value.name == name; });
  // Without an equals sign the whole text is taken as the name, so a bare "soilDepth" would be
  // found; the first test is what refuses it.
  if (equals == std::string::npos || found == values.end()) {
    FailUsage("--bounds " + text + ": NAME=LOW:HIGH of a calibrated value is expected.");
  }
  const std::vector<std::string> bounds = SplitAt(text.substr(equals + 1), ':');
  if (bounds.size() != 2) FailUsage("--bounds " + text + ": NAME=LOW:HIGH is expected.");
  const double low = ParseReal("--bounds " + name, bounds[0]);
  const double high = ParseReal("--bounds " + name, bounds[1]);
  // Written as a negation so that NaN fails too. Equal bounds are refused because ToUnit divides
  // by the width of the box.
  if (!(low < high)) FailUsage("--bounds " + text + ": LOW must be below HIGH.");
  for (double bound : {low, high}) {
    const std::string broken = BrokenRule(*found, bound);
    if (!broken.empty()) FailUsage("--bounds " + text + ": " + broken);
  }
  // The logarithm of a lower bound of 0 is infinite and would spoil both conversions, even where
  // the range rules allow 0.
  if (found->logScale && !(low > 0)) {
    FailUsage("--bounds " + text + ": " + name + " is searched on a log scale; LOW must be above 0.");
  }
  found->low = low;
  found->high = high;
}

std::string CalibratedValuesHelp() {
  std::string text;
  for (const CalibratedValue& value : kCalibratable) {
    std::string line = "  " + value.name;
    // Pads the names to one column. The longest, hydraulicConductivity, takes 23 characters with
    // its indent; a line over 26 would be cut.
    line.resize(26, ' ');
    text += line + General(value.low) + " to " + General(value.high) +
            (value.logScale ? " (log scale)\n" : "\n");
  }
  return text;
}

double FromUnit(const CalibratedValue& value, double unit) {
  unit = std::clamp(unit, 0.0, 1.0);
  if (value.logScale) {
    return std::exp(std::log(value.low) + unit * (std::log(value.high) - std::log(value.low)));
  }
  return value.low + unit * (value.high - value.low);
}

// A number outside the box moves to its nearer edge, so the way back does not restore it: a
// soilDepth of 5 in 0.3 to 3.0 gives 1, which FromUnit turns into 3.0. On a log scale zero and
// negative numbers, which have no logarithm, go to the lower edge.
double ToUnit(const CalibratedValue& value, double number) {
  double unit = 0;
  if (value.logScale) {
    unit = number > 0 ? (std::log(number) - std::log(value.low)) /
                            (std::log(value.high) - std::log(value.low))
                      : 0.0;
  } else {
    unit = (number - value.low) / (value.high - value.low);
  }
  return std::clamp(unit, 0.0, 1.0);
}

double ValueOf(const RunParameters& parameters, const CalibratedValue& value) {
  return ParameterAsDouble(parameters, value.number);
}

// Every number in kCalibratable needs a case here. One without a case would leave the parameters
// unchanged with no message, and BrokenRule would then test the default instead of the bound.
void SetValue(RunParameters& parameters, const CalibratedValue& value, double number) {
  switch (value.number) {
    case 15: parameters.slopeManning = number; break;
    case 16: parameters.hydraulicConductivity = number; break;
    case 17: parameters.soilDepth = number; break;
    case 18: parameters.capillaryDepth = number; break;
    case 19: parameters.conductivityExponent = number; break;
    case 20: parameters.channelManning = number; break;
    case 22: parameters.initialRunoffHeight = number; break;
    default: break;
  }
}

}  // namespace runoff
