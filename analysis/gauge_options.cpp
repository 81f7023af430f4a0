/*
 * Turns the command-line options about gauges into one GaugeRequests, which the caller passes in
 * again for each argument. Cells and observed files are appended in the order given, while the
 * settings for reading the records overwrite one another, so the last one counts. Order matters
 * for the upstream area, which is written into the cell request added last. Values that cannot be
 * used end in FailUsage here, but whether a cell lies on the grid is not tested, since no model is
 * at hand.
 */
#include "gauge_options.h"

#include "stamp_clock.h"

namespace runoff {

// The value is taken from the line only inside the branch whose name matched, so an argument
// refused with false leaves the line as it was and the caller can try it elsewhere.
bool TakeGaugeOption(CommandLine& line, const Argument& argument, GaugeRequests& requests) {
  const std::string& name = argument.name;
  if (name == "--cell") {
    const WholePair pair = ParseWholePair(name, OptionValue(line, argument));
    // Only the pick is set; the other fields keep their defaults, and areaKm2 at 0 means that no
    // area was asked for.
    CellRequest request{CellPick::Cell};
    request.column = pair.first;
    request.row = pair.second;
    requests.cells.push_back(request);
  } else if (name == "--lonlat") {
    const RealPair pair = ParseRealPair(name, OptionValue(line, argument));
    CellRequest request{CellPick::LonLat};
    request.longitude = pair.first;
    request.latitude = pair.second;
    requests.cells.push_back(request);
  } else if (name == "--gauge-area") {
    // The empty test must come first, as back() needs an element. An area above 0 means this point
    // already has one, so a second is refused. Only the last cell request counts: an --observed
    // between the two options does no harm, a --cell does.
    if (requests.cells.empty() || requests.cells.back().pick != CellPick::LonLat ||
        requests.cells.back().areaKm2 > 0) {
      FailUsage(name + " belongs to the --lonlat just before it, which is missing");
    }
    const std::string value = OptionValue(line, argument);
    const double area = ParseReal(name, value);
    // Written as a negation so that NaN is refused too. Zero must not pass, because a stored 0
    // reads as no area given.
    if (!(area > 0)) FailUsage(name + " needs an area in km2 above 0, not " + value);
    requests.cells.back().areaKm2 = area;
  } else if (name == "--river") {
    CellRequest request{CellPick::River};
    request.river = ParseInteger(name, OptionValue(line, argument));
    requests.cells.push_back(request);
  } else if (name == "--observed") {
    requests.observed.push_back(NonEmptyValue(line, argument, "a file"));
  } else if (name == "--observed-column") {
    requests.read.column = NonEmptyValue(line, argument, "a column name");
  } else if (name == "--observed-format") {
    const std::string value = OptionValue(line, argument);
    if (!ReadGaugeFormat(value, requests.read.format)) {
      FailUsage(name + " needs grdc, usgs or csv, not \"" + value + "\"");
    }
  } else if (name == "--observed-units") {
    requests.read.unit = NonEmptyValue(line, argument, "a unit such as m3/s, ft3/s or l/s");
  } else if (name == "--observed-utc-offset") {
    const std::string value = OptionValue(line, argument);
    int minutes = 0;
    if (!ReadUtcOffset(value, minutes)) {
      FailUsage(name + " needs +HH:MM or -HH:MM of at most 14 hours, not \"" + value + "\"");
    }
    // Tested in both branches, so the pair is refused whichever option comes first.
    if (!requests.read.timeZone.empty()) {
      FailUsage("--observed-utc-offset and --observed-timezone exclude each other");
    }
    requests.read.utcOffsetMinutes = minutes;
  } else if (name == "--observed-timezone") {
    const std::string value = NonEmptyValue(line, argument, "a time zone such as Europe/Luxembourg");
    // Tests whether an offset was given, not its value: an explicit +00:00 stores 0 and still
    // excludes a time zone.
    if (requests.read.utcOffsetMinutes) {
      FailUsage("--observed-utc-offset and --observed-timezone exclude each other");
    }
    // Without the zone database the reading stops with the reason (stamp_clock.h).
    if (TimeZonesBuilt() && !KnownTimeZone(value)) {
      FailUsage(name + " needs a time zone of the system's zone database such as Europe/Luxembourg "
                       "or America/New_York, not \"" + value + "\"");
    }
    requests.read.timeZone = value;
  } else if (name == "--gauge-search") {
    // The bound limits the work of placing a gauge: 1000 cells each way is already a square of
    // 2001 by 2001 cells.
    requests.search = ParseWholeNumber(name, OptionValue(line, argument), 0, 1000);
  } else {
    return false;
  }
  return true;
}

// The defaults are written out as text, so the 3 of --gauge-search has to be changed together with
// kDefaultGaugeSearch.
std::string GaugeRecordOptionsHelp() {
  return "  --observed-format F   grdc, usgs or csv (default: told from the file's content)\n"
         "  --observed-column NAME  the column of the values (default: the second of a CSV,\n"
         "                        GRDC's Value, the USGS column of parameter 00060)\n"
         "  --observed-units U    the unit of the values, m3/s, ft3/s, l/s or another that\n"
         "                        UDUNITS-2 converts to m3/s (default: GRDC's unit of\n"
         "                        measure, ft3/s for USGS files, else m3/s)\n"
         "  --observed-utc-offset +HH:MM  the offset from UTC of stamps that carry no zone\n"
         "                        of their own (CSV, GRDC and USGS daily values; default\n"
         "                        +00:00); USGS rows with tz_cd take their own zone\n"
         "  --observed-timezone ZONE  the same as a time zone of the system's database\n"
         "                        (such as Europe/Luxembourg), daylight-saving time\n"
         "                        followed: the repeated autumn hour read in the order\n"
         "                        of the rows, a stamp in the skipped spring hour refused\n"
         "  --gauge-search CELLS  a --lonlat goes to the simulated cell within CELLS cells\n"
         "                        with the largest flow accumulation (0: the cell holding\n"
         "                        the point); a record whose file gives the station's\n"
         "                        position and catchment area (GRDC) and that has no cell\n"
         "                        of its own goes to the one whose upstream area is\n"
         "                        closest to the stated one (default 3)\n"
         "  --gauge-area KM2      after a --lonlat: take the cell whose upstream area is\n"
         "                        closest to KM2 instead\n";
}

}  // namespace runoff
