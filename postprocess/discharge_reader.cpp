/*
 * Ties the generic result stream to the hourly file of the current folder, so callers must stand
 * in the run's output folder first.
 */
#include "discharge_reader.h"

#include <iostream>
#include <string>

namespace runoff {

namespace {
const std::string kDischargePath = std::string("./") + kHourlyFile;
}  // namespace

bool OpenDischargeResult(DischargeStream& stream) {
  std::cout << "Read " << kDischargePath << std::endl;
  return OpenResultStream(stream, kDischargePath);
}

void CloseDischargeResult(DischargeStream& stream) { CloseResultStream(stream); }

bool DischargeResultIsShort(const DischargeStream& stream, const ParameterPrefix& prefix) {
  const ResultSize size = MeasureResultStream(stream, prefix.areaRows, prefix.areaColumns);
  // A cut-off last frame is not counted: 47 and a half frames are short for 48 hours.
  return size.known && size.wholeFrames < static_cast<std::uint64_t>(prefix.Max_time_counter);
}

}  // namespace runoff
