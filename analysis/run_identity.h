// The identity of the run a tool's outputs came from, so that outputs of two runs
// are never taken for one: the words of the run's parameter file and, for each
// file the tool read from the run folder, its length and its time of last change
// (to the nanosecond). A new simulation rewrites the result files, which changes
// their times even where their lengths stay; one line of text, written into the
// tools' records (output_set.h) and into the NetCDF and VRT files of an export.
#pragma once

#include <string>
#include <vector>

#include "finished_run.h"

namespace runoff {

// "param-event.dat: WORD ...; output/dischargeDaily.bin: LENGTH bytes, changed
// SECONDS.NANOSECONDS; ..." for the files (relative to the run folder) that exist;
// a missing one is "PATH: missing".
std::string RunIdentity(const std::string& runFolder, const std::vector<std::string>& files);

// "LENGTH bytes, changed SECONDS.NANOSECONDS", or "missing".
std::string FileStamp(const std::string& path);

// The identity of a finished run by its three result files.
std::string ResultsIdentity(const FinishedRun& run);

}  // namespace runoff
