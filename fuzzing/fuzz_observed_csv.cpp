// The observed discharge CSV of the hydrograph tools: any text, with the hour
// column or time stamps, a column asked for by name or not; every text is read or
// refused with its line named, never a crash, and every value kept is a discharge.
#include <cmath>
#include <string>

#include "fuzz_support.h"
#include "observed_series.h"
#include "stop.h"

using namespace runoff;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput input{std::string_view(reinterpret_cast<const char*>(data), size)};
  const std::int64_t hours = input.Small(100);
  const std::string column = input.Small(1) ? std::string(input.Take("\n")) : std::string();
  try {
    const ObservedSeries series =
        ParseObservedText(input.rest, "observed.csv", column, hours, CivilDate{2020, 2, 28});
    Require(series.values.size() == static_cast<std::size_t>(hours), "one value per hour");
    for (double value : series.values) Require(std::isnan(value) || value >= 0, "no negative discharge");
  } catch (const RunStop& stop) {
    Require(stop.text.find("observed.csv") != std::string::npos, "the file named in the message");
  }
  return 0;
}
