// Units of measure as written in outside files ("mm/h", "kg m-2 s-1", "m3/s",
// "hours since 1900-01-01"), understood through UDUNITS-2 and nothing else: no table
// of our own. A conversion between two units is linear, to = from * factor + offset
// (the offset is nonzero only for shifted units such as "degC" or timestamps, where
// "hours since 1900-01-01" to "seconds since 1970-01-01" gives factor 3600 and the
// seconds between the two origins as the offset).
//
// Facts a reader must not miss:
// - Unit texts are UTF-8 (ASCII is a subset); a Latin-1 text ("m\xb3/s") is converted
//   by the caller first.
// - Mass and length are different dimensions: "kg m-2" does not convert to "mm". Water
//   equivalence (1 kg m-2 of water is 1 mm) is the caller's physics, not a unit rule.
// - The unit database is read once per process, on first use, and UDUNITS' own
//   messages are silenced: every failure comes back as a value (a problem text) or,
//   from the *OrStop forms, as a RunStop. Calls are serialised and safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace runoff {

// to = from * factor + offset, evaluated in double in that order.
struct UnitConverter {
  double factor = 1.0;
  double offset = 0.0;
};

double ConvertValue(const UnitConverter& converter, double value);

// An empty text when `text` is a unit UDUNITS knows, else what is wrong with it
// (for example: unknown unit "frobnitz").
std::string UnitProblem(std::string_view text);
bool IsUnit(std::string_view text);

// Whether values in `from` can be expressed in `to` (false when either is no unit).
bool AreConvertible(std::string_view from, std::string_view to);

// The converter from `from` to `to`, or the problem (unknown unit, not convertible,
// not linear) in `problem` when there is none.
struct UnitConversion {
  std::optional<UnitConverter> converter;
  std::string problem;
};
UnitConversion FindUnitConverter(std::string_view from, std::string_view to);

// The same, stopping with "context: problem" when there is no converter.
UnitConverter UnitConverterOrStop(std::string_view from, std::string_view to,
                                  std::string_view context);

}  // namespace runoff
