// The post-processors' reading of the hourly discharge result "./dischargeHourly.bin"
// (the run folder's result stream, result_frames.h): the opening with its console
// line, and the check that the file holds the whole run.
#pragma once

#include "parameter_prefix.h"
#include "result_frames.h"

namespace runoff {

using DischargeStream = ResultStream;

// Prints "Read ./dischargeHourly.bin" and opens the file. True when the stream is
// not failed afterwards (a failed state left by an earlier walk counts as failure).
bool OpenDischargeResult(DischargeStream& stream);
void CloseDischargeResult(DischargeStream& stream);

// True when the open file holds fewer bytes than the run's Max_time_counter frames
// need. Only regular files (and folders, which hold nothing) can be measured;
// anything else is taken as long enough.
bool DischargeResultIsShort(const DischargeStream& stream, const ParameterPrefix& prefix);

inline bool ReadDischargeValue(DischargeStream& stream, float& value) {
  return ReadResultValue(stream, value);
}

}  // namespace runoff
