// The three result files of a run in "output/": the daily mean discharge, the daily
// maximum of the hourly mean discharge and the hourly mean discharge, in m3/s.
// Each is a headerless run of frames, nothing before, between or after them; a frame
// holds one little-endian float per study-area cell, in the rasters' file order (the
// southernmost row first, each row west to east). Cells without a result hold
// -9999. The daily files hold one frame per day, the hourly file 24 per day.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <string>
#include <vector>

namespace runoff {

inline constexpr const char* kOutputFolder = "output/";
inline constexpr const char* kDailyMeanFile = "dischargeDaily.bin";
inline constexpr const char* kDailyMaxFile = "dischargeHourlyMaxInDay.bin";
inline constexpr const char* kHourlyFile = "dischargeHourly.bin";
inline constexpr float kNoData = -9999.0f;

enum class ResultKind { DailyMean, DailyMax, Hourly };
const char* ResultFileName(ResultKind kind);
// Frames of a run of durationDays: days, or hours for the hourly file.
std::int64_t ResultFrameCount(ResultKind kind, int durationDays);

// Writing, value by value through a large buffer. Every call reports failure
// (creation, a write, the closing) so that results are never lost silently.
// It owns its file: a stop while it is open closes it on the way out.
struct ResultWriter {
  std::FILE* file = nullptr;
  std::vector<char> buffer;
  std::size_t used = 0;
  bool failed = false;

  ResultWriter() = default;
  ResultWriter(const ResultWriter&) = delete;
  ResultWriter& operator=(const ResultWriter&) = delete;
  ~ResultWriter();
};

bool OpenResultWriter(ResultWriter& writer, const std::string& path);
bool FlushResultWriter(ResultWriter& writer);
bool CloseResultWriter(ResultWriter& writer);  // false when anything written failed
inline bool PutResultValue(ResultWriter& writer, float value) {
  if (writer.used + 4 > writer.buffer.size() && !FlushResultWriter(writer)) return false;
  std::memcpy(writer.buffer.data() + writer.used, &value, 4);
  writer.used += 4;
  return true;
}
// Bytes as they stand (a text table written alongside the frames).
bool PutResultBytes(ResultWriter& writer, const char* bytes, std::size_t count);

// Reading frame after frame. The stream behaves like a binary input stream read 4
// bytes at a time, through a large block buffer: a read that gets fewer than 4
// bytes leaves it failed, and the failed state survives closing and reopening, so
// that a walk that ran past the end makes the next opening count as failed. The file
// is never held whole.
struct ResultStream {
  int fileDescriptor = -1;
  std::vector<char> buffer;
  std::size_t position = 0;  // next unread byte in buffer
  std::size_t filled = 0;    // bytes of buffer that hold file data
  bool failed = false;       // sticky, as a stream's failbit across close and open

  ResultStream() = default;
  ResultStream(const ResultStream&) = delete;
  ResultStream& operator=(const ResultStream&) = delete;
  ~ResultStream();
};

// True when the stream is not failed after the opening.
bool OpenResultStream(ResultStream& stream, const std::string& path);
void CloseResultStream(ResultStream& stream);

// Refills the buffer; the slow path of ReadResultValue.
bool ReadResultValueAcrossBlocks(ResultStream& stream, float& value);
// Reads the next value. False when the stream is or becomes failed; a short read
// stores the bytes it got, as a stream's read does, and later reads store nothing.
inline bool ReadResultValue(ResultStream& stream, float& value) {
  if (stream.filled - stream.position >= sizeof value) {
    std::memcpy(&value, stream.buffer.data() + stream.position, sizeof value);
    stream.position += sizeof value;
    return true;
  }
  return ReadResultValueAcrossBlocks(stream, value);
}
// Reads one frame of rows x columns values; false when it is not there whole.
bool ReadResultFrame(ResultStream& stream, int rows, int columns, float* frame);

// Whole frames of rows x columns values in the open stream's file, and whether the
// file ends exactly after the last of them. Only regular files (and folders, which
// hold nothing) can be measured; for anything else known is false.
struct ResultSize {
  bool known = false;
  std::uint64_t wholeFrames = 0;
  bool exact = false;
};
ResultSize MeasureResultStream(const ResultStream& stream, int rows, int columns);

// One cell's series, read without walking the frames: value (row from 1 at the
// south, column from 1 at the west) of frames first .. first + count - 1 (from 0).
// False when the file cannot be opened or is too short.
bool ReadCellSeries(const std::string& path, int rows, int columns, int row, int column,
                    std::int64_t first, std::int64_t count, std::vector<float>& series);
// Frame index (from 0) of rows x columns values, read at its place in the file.
// False when the file cannot be opened or does not hold that frame whole.
bool ReadResultFrameAt(const std::string& path, int rows, int columns, std::int64_t index,
                       std::vector<float>& frame);

}  // namespace runoff
