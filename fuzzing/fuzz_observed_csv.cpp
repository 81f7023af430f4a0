// The gauge records of the hydrograph tools: any text as a GRDC, USGS RDB or CSV
// record (told from its content or named), with a column asked for by name or not,
// an offset from UTC or not and a time zone or not; every text is read or refused
// with the file named, never a crash, and every value kept is a discharge on a step
// inside the run.
#include <cmath>
#include <string>

#include "fuzz_support.h"
#include "observed_series.h"
#include "stamp_clock.h"
#include "stop.h"

using namespace runoff;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput input{std::string_view(reinterpret_cast<const char*>(data), size)};
  const std::int64_t hours = input.Small(100);
  GaugeReadOptions options;
  options.column = input.Small(1) ? std::string(input.Take("\n")) : std::string();
  options.format = static_cast<GaugeFormat>(input.Small(3));
  const int offset = input.Small(8);
  if (offset > 0) options.utcOffsetMinutes = (offset - 4) * 90;
  const int zone = input.Small(2);  // a zone with daylight-saving time in each hemisphere
  if (zone > 0 && TimeZonesBuilt()) options.timeZone = zone == 1 ? "Europe/Luxembourg" : "America/Santiago";
  try {
    const ObservedSeries series =
        ParseObservedText(input.rest, "observed.csv", options, hours, CivilDate{2020, 2, 28});
    Require(series.values.size() == static_cast<std::size_t>(hours), "one value per hour");
    for (double value : series.values) Require(std::isnan(value) || value >= 0, "no negative discharge");
    for (const ObservedDay& day : series.days) {
      Require(day.beginMinute >= 0 && day.endMinute <= hours * 60, "days inside the run");
      Require(std::isnan(day.value) || day.value >= 0, "no negative daily discharge");
    }
  } catch (const RunStop& stop) {
    Require(stop.text.find("observed.csv") != std::string::npos, "the file named in the message");
  }
  return 0;
}
