// param-event.dat: the shared reader against plain stream extraction, value by
// value, in both ways of reading the real values; then the simulator's and the
// post-processors' readings with their echo and stops.
#include <cstring>
#include <sstream>
#include <string>

#include "fuzz_support.h"
#include "parameter_file.h"
#include "run_parameters.h"
#include "stop.h"

using namespace runoff;

namespace {

// Compares bytes, so a NaN matches the same NaN and 0.0 differs from -0.0, which == would judge
// the other way round.
bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }
bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Reads the file once with the shared reader, then walks the same text with >> in field order.
// Each value must match, and both must give up at the same place.
void CompareWithStream(const std::string& path, const std::string& text, RealValues reals) {
  const ParameterReading reading = ReadParameterFile(path, kParameterCount, reals);
  Require(reading.opened, "the file opens");
  std::istringstream in(text);
  int read = 0;
  for (int k = 0; k < kParameterCount; ++k) {
    ValueKind kind = kParameterFields[static_cast<std::size_t>(k)].kind;
    // With AllDouble a Float field is expected in number.real instead of number.single, so it is
    // extracted and compared as a double.
    if (kind == ValueKind::Float && reals == RealValues::AllDouble) kind = ValueKind::Double;
    const ParameterNumber& number = reading.numbers[static_cast<std::size_t>(k)];
    bool ok = false;
    if (kind == ValueKind::Int) {
      int value = 0;
      ok = static_cast<bool>(in >> value);
      if (ok) Require(value == number.integer, "integer value as >> reads it");
    } else if (kind == ValueKind::Float) {
      float value = 0;
      ok = static_cast<bool>(in >> value);
      if (ok) Require(SameBits(value, number.single), "float value as >> reads it");
    } else {
      double value = 0;
      ok = static_cast<bool>(in >> value);
      if (ok) Require(SameBits(value, number.real), "double value as >> reads it");
    }
    // A failed extraction leaves the stream failed, so nothing after it could be compared. If the
    // third value is bad, read stays 2, and valuesRead must be 2 as well.
    if (!ok) break;
    read = k + 1;
  }
  Require(read == reading.valuesRead, "values read as >> reads them");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string path = FuzzFolder() + "/param-event.dat";
  WriteFuzzFile(path, text);
  CompareWithStream(path, text, RealValues::AsDeclared);
  CompareWithStream(path, text, RealValues::AllDouble);
  SilentConsole console;
  try {
    const RunParameters p = ReadRunParameters(path, EngineLog{});
    // A refusal is an accepted outcome. Parameters that are returned must give 1 to 3600 steps an
    // hour, that is, steps of one hour down to one second.
    Require(p.stepsPerHour >= 1 && p.stepsPerHour <= 3600, "a usable time step");
  } catch (const RunStop&) {
  }
  return 0;
}
