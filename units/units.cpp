/*
 * Turns pairs of unit texts into plain factor-and-offset converters by parsing both with UDUNITS
 * and sampling the conversion it returns. Each lookup takes one process-wide mutex, fetches the
 * shared unit system and parses under that lock. Bad texts and impossible conversions travel back
 * as problem strings; only an unreadable database, or the stopping variant of the lookup, ends in
 * Stop. The resulting converter is two doubles, so applying it needs neither UDUNITS nor the lock.
 */
#include "units.h"

#include "stop.h"

#include <udunits2.h>

#include <cmath>
#include <memory>
#include <mutex>

namespace runoff {
namespace {

struct SystemDeleter {
  void operator()(ut_system* system) const { ut_free_system(system); }
};
struct UnitDeleter {
  void operator()(ut_unit* unit) const { ut_free(unit); }
};
struct ConverterDeleter {
  void operator()(cv_converter* converter) const { cv_free(converter); }
};
using UnitHandle = std::unique_ptr<ut_unit, UnitDeleter>;

// UDUNITS keeps its status in a global and its parser is not reentrant.
std::mutex& UnitsMutex() {
  static std::mutex mutex;
  return mutex;
}

// Read with the mutex held. A missing database is a broken installation, reported
// as a stop on every use rather than once.
ut_system* UnitSystem() {
  // The static keeps a null result too, so a failed read is not retried and later calls reach the
  // Stop below again.
  static const std::unique_ptr<ut_system, SystemDeleter> system = [] {
    ut_set_error_message_handler(ut_ignore);
    return std::unique_ptr<ut_system, SystemDeleter>(ut_read_xml(nullptr));
  }();
  if (!system) {
    Stop("the UDUNITS-2 unit database could not be read (is libudunits2-data installed, "
         "or UDUNITS2_XML_PATH set?)");
  }
  return system.get();
}

std::string Quoted(std::string_view text) {
  std::string quoted = "\"";
  quoted += text;
  quoted += '"';
  return quoted;
}

// UDUNITS rejects surrounding blanks, which attribute texts often carry.
std::string Trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(first, last - first + 1));
}

// Writes `problem` only on failure, so a caller's empty string stays empty for a valid unit. The
// caller must hold the mutex, also while the returned handle is freed.
UnitHandle Parse(ut_system* system, std::string_view text, std::string& problem) {
  const std::string trimmed = Trimmed(text);
  if (trimmed.empty()) {
    problem = "empty unit";
    return nullptr;
  }
  UnitHandle unit(ut_parse(system, trimmed.c_str(), UT_UTF8));
  // Quotes the text as given, blanks included, not the trimmed form that was parsed.
  if (!unit) problem = "unknown unit " + Quoted(text);
  return unit;
}

}  // namespace

double ConvertValue(const UnitConverter& converter, double value) {
  return value * converter.factor + converter.offset;
}

std::string UnitProblem(std::string_view text) {
  // The mutex is not recursive: code holding it must not call another function that locks it.
  // Declared first, the lock is released last, after the unit handles are freed.
  std::lock_guard lock(UnitsMutex());
  std::string problem;
  Parse(UnitSystem(), text, problem);
  return problem;
}

bool IsUnit(std::string_view text) { return UnitProblem(text).empty(); }

bool AreConvertible(std::string_view from, std::string_view to) {
  std::lock_guard lock(UnitsMutex());
  ut_system* system = UnitSystem();
  std::string problem;
  const UnitHandle a = Parse(system, from, problem);
  const UnitHandle b = Parse(system, to, problem);
  return a && b && ut_are_convertible(a.get(), b.get()) != 0;
}

UnitConversion FindUnitConverter(std::string_view from, std::string_view to) {
  std::lock_guard lock(UnitsMutex());
  ut_system* system = UnitSystem();
  UnitConversion result;
  const UnitHandle a = Parse(system, from, result.problem);
  if (!a) return result;
  const UnitHandle b = Parse(system, to, result.problem);
  if (!b) return result;
  if (ut_are_convertible(a.get(), b.get()) == 0) {
    result.problem = Quoted(from) + " cannot be converted to " + Quoted(to);
    return result;
  }
  const std::unique_ptr<cv_converter, ConverterDeleter> converter(
      ut_get_converter(a.get(), b.get()));
  if (!converter) {
    result.problem = Quoted(from) + " cannot be converted to " + Quoted(to);
    return result;
  }
  // UDUNITS hands back an opaque function; a linear one is known by two points and
  // checked at a third (logarithmic units such as "dB" are not linear).
  const double offset = cv_convert_double(converter.get(), 0.0);
  // For "degC" to "degF" the samples at 0 and 1 are 32 and 33.8, giving offset 32 and factor 1.8;
  // the sample at 10 must then be 50.
  const double factor = cv_convert_double(converter.get(), 1.0) - offset;
  const double atTen = cv_convert_double(converter.get(), 10.0);
  const double expected = 10.0 * factor + offset;
  // A logarithm sampled at 0 is infinite, hence the finiteness tests. The tolerance is relative,
  // allowing about 5e-8 around 50, so rounding in large timestamp offsets does not reject a linear
  // conversion.
  if (!std::isfinite(offset) || !std::isfinite(factor) ||
      std::abs(atTen - expected) > 1e-9 * std::max(std::abs(atTen), std::abs(expected))) {
    result.problem = Quoted(from) + " to " + Quoted(to) + " is not a linear conversion";
    return result;
  }
  result.converter = UnitConverter{factor, offset};
  return result;
}

UnitConverter UnitConverterOrStop(std::string_view from, std::string_view to,
                                  std::string_view context) {
  // Takes no lock here, since the lookup locks for itself and has released the mutex before Stop
  // is called.
  UnitConversion conversion = FindUnitConverter(from, to);
  if (!conversion.converter) {
    std::string message(context);
    message += ": ";
    message += conversion.problem;
    Stop(message);
  }
  return *conversion.converter;
}

}  // namespace runoff
