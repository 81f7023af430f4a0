// The command-line options of the gauges, alike in discharge_hydrograph and
// runoff_calibrate: the cells (--cell, --lonlat, --river, repeatable, in order),
// the observed records (--observed, repeatable, in order) and how they are read
// (--observed-format, --observed-column, --observed-units, --observed-utc-offset,
// --observed-timezone)
// and placed (--gauge-search, and --gauge-area after a --lonlat).
#pragma once

#include <string>

#include "arguments.h"
#include "observed_gauges.h"

namespace runoff {

// Takes the argument when it is one of the gauge options (a usage error when its
// value cannot be read); false when it is none of them.
bool TakeGaugeOption(CommandLine& line, const Argument& argument, GaugeRequests& requests);

// The help lines of the observed records' options, --observed itself excepted.
std::string GaugeRecordOptionsHelp();

}  // namespace runoff
