// Sequential reading of the hourly discharge result "./dischargeHourly.bin": a
// headerless run of little-endian 4-byte floats, frame after frame (one frame per
// simulated hour), each frame areaRows stored rows of areaColumns values, the first
// stored row the southernmost, each row from west to east. Negative values mark
// cells without a result.
//
// The stream behaves like a binary input stream read 4 bytes at a time, but through
// a large block buffer: a read that gets fewer than 4 bytes leaves the stream failed,
// and the failed state survives closing and reopening, so that a walk that ran past
// the end makes the next opening count as failed. The file is never held whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "parameter_prefix.h"

struct DischargeStream {
  int fileDescriptor = -1;
  std::vector<char> buffer;
  std::size_t position = 0;  // next unread byte in buffer
  std::size_t filled = 0;    // bytes of buffer that hold file data
  bool failed = false;       // sticky, as a stream's failbit across close and open
};

// Prints "Read ./dischargeHourly.bin" and opens the file. True when the stream is
// not failed afterwards (a failed state left by an earlier walk counts as failure).
bool OpenDischargeResult(DischargeStream& stream);
void CloseDischargeResult(DischargeStream& stream);

// True when the open file holds fewer bytes than the run's Max_time_counter frames
// need. Only regular files (and folders, which hold nothing) can be measured;
// anything else is taken as long enough.
bool DischargeResultIsShort(const DischargeStream& stream, const ParameterPrefix& prefix);

// Refills the buffer; the slow path of ReadDischargeValue.
bool ReadDischargeValueAcrossBlocks(DischargeStream& stream, float& value);

// Reads the next value. False when the stream is or becomes failed; a short read
// stores the bytes it got, as a stream's read does, and later reads store nothing.
inline bool ReadDischargeValue(DischargeStream& stream, float& value) {
  if (stream.filled - stream.position >= sizeof value) {
    std::memcpy(&value, stream.buffer.data() + stream.position, sizeof value);
    stream.position += sizeof value;
    return true;
  }
  return ReadDischargeValueAcrossBlocks(stream, value);
}
