/*
 * Writes result frames through a memory buffer and reads them back either in sequence or at a
 * computed place. A writer collects bytes until its buffer is full, and the rest reaches the file
 * only through a flush or CloseResultWriter. A stream refills its block as values are consumed,
 * carrying a split value over to the next block. ReadCellSeries and ReadResultFrameAt open the
 * file themselves and use no stream, so they neither move nor fail one.
 */
#include "result_frames.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace runoff {

static_assert(std::endian::native == std::endian::little, "result files are little-endian");

namespace {
// 4 MiB, a multiple of 4, so a writer given only floats fills its buffer exactly, with 1,048,576
// values.
constexpr std::size_t kWriteBuffer = std::size_t{4} << 20;
constexpr std::size_t kReadBlock = std::size_t{1} << 20;
}  // namespace

const char* ResultFileName(ResultKind kind) {
  switch (kind) {
    case ResultKind::DailyMean: return kDailyMeanFile;
    case ResultKind::DailyMax: return kDailyMaxFile;
    case ResultKind::Hourly: return kHourlyFile;
  }
  return "";
}

std::int64_t ResultFrameCount(ResultKind kind, int durationDays) {
  // Widened before the multiplication, so that the hours are counted in 64 bits.
  return kind == ResultKind::Hourly ? std::int64_t{durationDays} * 24 : durationDays;
}

// Closes the file without writing what is still in the writer's own buffer; call CloseResultWriter
// to keep those bytes and learn of failures.
ResultWriter::~ResultWriter() {
  if (file != nullptr) std::fclose(file);
}

ResultStream::~ResultStream() { CloseResultStream(*this); }

// Starts afresh: bytes buffered for an earlier file are dropped and its failure is forgotten.
bool OpenResultWriter(ResultWriter& writer, const std::string& path) {
  if (writer.file != nullptr) std::fclose(writer.file);
  writer.file = nullptr;
  writer.used = 0;
  writer.failed = false;
  writer.file = std::fopen(path.c_str(), "wb");
  if (writer.file == nullptr) {
    writer.failed = true;
    return false;
  }
  writer.buffer.resize(kWriteBuffer);
  return true;
}

// A failure sticks until the next opening: later flushes write nothing and return false.
bool FlushResultWriter(ResultWriter& writer) {
  if (writer.failed) return false;
  if (writer.used > 0 &&
      std::fwrite(writer.buffer.data(), 1, writer.used, writer.file) != writer.used) {
    writer.failed = true;
  }
  writer.used = 0;
  return !writer.failed;
}

// Splits the bytes over as many buffer loads as needed. With 4 bytes free and 10 to put, 4 are
// copied, the buffer is flushed, and the other 6 start the next load. The writer must have been
// opened.
bool PutResultBytes(ResultWriter& writer, const char* bytes, std::size_t count) {
  while (count > 0) {
    if (writer.used == writer.buffer.size() && !FlushResultWriter(writer)) return false;
    const std::size_t piece = std::min(count, writer.buffer.size() - writer.used);
    std::memcpy(writer.buffer.data() + writer.used, bytes, piece);
    writer.used += piece;
    bytes += piece;
    count -= piece;
  }
  return !writer.failed;
}

bool CloseResultWriter(ResultWriter& writer) {
  if (writer.file == nullptr) return false;
  bool ok = FlushResultWriter(writer);
  // The flush has to come before fclose, and fclose stands first in the condition so that a failed
  // flush still closes the file.
  ok = std::fclose(writer.file) == 0 && ok;
  writer.file = nullptr;
  writer.buffer = {};
  return ok;
}

// Leaves failed as it was, so a successful open still returns false on a stream that failed
// before. The buffer is kept for reuse.
bool OpenResultStream(ResultStream& stream, const std::string& path) {
  stream.fileDescriptor = ::open(path.c_str(), O_RDONLY);
  if (stream.fileDescriptor < 0) stream.failed = true;
  stream.position = stream.filled = 0;
  if (stream.buffer.empty()) stream.buffer.resize(kReadBlock);
  return !stream.failed;
}

void CloseResultStream(ResultStream& stream) {
  if (stream.fileDescriptor >= 0) ::close(stream.fileDescriptor);
  stream.fileDescriptor = -1;
  stream.position = stream.filled = 0;
}

bool ReadResultValueAcrossBlocks(ResultStream& stream, float& value) {
  if (stream.failed || stream.fileDescriptor < 0) {
    stream.failed = true;
    return false;
  }
  // Both callers come here with fewer than 4 unread bytes; they move to the front so that the
  // value's remaining bytes are read in right behind them.
  std::size_t unread = stream.filled - stream.position;
  std::memmove(stream.buffer.data(), stream.buffer.data() + stream.position, unread);
  stream.position = 0;
  stream.filled = unread;
  // One read may deliver less than asked for, so it repeats until a whole value is there. An
  // interrupted read is simply tried again.
  while (stream.filled < sizeof value) {
    ssize_t got = ::read(stream.fileDescriptor, stream.buffer.data() + stream.filled,
                         stream.buffer.size() - stream.filled);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      // At the end of the file or on an error, only the bytes at hand are stored and the rest of
      // value keeps its old content. Emptying the buffer makes later calls end at the failed
      // check.
      std::memcpy(&value, stream.buffer.data(), stream.filled);
      stream.position = stream.filled = 0;
      stream.failed = true;
      return false;
    }
    stream.filled += static_cast<std::size_t>(got);
  }
  std::memcpy(&value, stream.buffer.data(), sizeof value);
  stream.position = sizeof value;
  return true;
}

bool ReadResultFrame(ResultStream& stream, int rows, int columns, float* frame) {
  const std::size_t count = static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns);
  // The whole values in the buffer at once; a value across the buffer's end, and
  // the refill, value by value.
  for (std::size_t i = 0; i < count;) {
    // With 10 unread bytes and 5 values wanted, two are copied here; the last 2 bytes then go
    // through the slow path, which refills the block for the rest.
    const std::size_t whole = std::min((stream.filled - stream.position) / sizeof(float), count - i);
    if (whole == 0) {
      if (!ReadResultValueAcrossBlocks(stream, frame[i])) return false;
      ++i;
      continue;
    }
    std::memcpy(frame + i, stream.buffer.data() + stream.position, whole * sizeof(float));
    stream.position += whole * sizeof(float);
    i += whole;
  }
  return true;
}

// Rows and columns must not be zero, since both are divisors.
ResultSize MeasureResultStream(const ResultStream& stream, int rows, int columns) {
  ResultSize size;
  struct stat status {};
  if (::fstat(stream.fileDescriptor, &status) != 0) return size;
  std::uint64_t bytes = 0;
  // A folder keeps bytes at 0 and so measures as known, with no frames and exact.
  if (S_ISREG(status.st_mode)) {
    bytes = static_cast<std::uint64_t>(status.st_size);
  } else if (!S_ISDIR(status.st_mode)) {
    return size;
  }
  // Stepwise division, so that no product of the dimensions can overflow.
  const std::uint64_t frameValues =
      static_cast<std::uint64_t>(rows) * static_cast<std::uint64_t>(columns);
  size.known = true;
  size.wholeFrames = bytes / 4 / static_cast<std::uint64_t>(columns) / static_cast<std::uint64_t>(rows);
  size.exact = bytes % 4 == 0 && (bytes / 4) % frameValues == 0;
  return size;
}

bool ReadCellSeries(const std::string& path, int rows, int columns, int row, int column,
                    std::int64_t first, std::int64_t count, std::vector<float>& series) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  series.assign(static_cast<std::size_t>(count), 0.0f);
  const std::int64_t frameBytes = std::int64_t{4} * rows * columns;
  // In a grid of 3 rows and 4 columns, row 2, column 3 lies 4 x (1 x 4 + 2) = 24 bytes into its
  // frame; frames are 48 bytes apart, so frame 5 has it at byte 264.
  const std::int64_t offset = std::int64_t{4} * ((std::int64_t{row} - 1) * columns + (column - 1));
  bool ok = true;
  for (std::int64_t k = 0; k < count && ok; ++k) {
    const off_t at = static_cast<off_t>((first + k) * frameBytes + offset);
    // The first read that does not give 4 bytes ends the loop; later entries of series stay 0.
    ok = ::pread(fd, &series[static_cast<std::size_t>(k)], 4, at) == 4;
  }
  ::close(fd);
  return ok;
}

bool ReadResultFrameAt(const std::string& path, int rows, int columns, std::int64_t index,
                       std::vector<float>& frame) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  const std::size_t values = static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns);
  frame.assign(values, 0.0f);
  char* into = reinterpret_cast<char*>(frame.data());
  std::size_t wanted = values * sizeof(float);
  off_t at = static_cast<off_t>(index * static_cast<std::int64_t>(wanted));
  bool ok = index >= 0;
  // pread may return part of the frame, so the loop advances by what it got. Zero bytes means the
  // file ended too early, and a negative index never gets to a read.
  while (ok && wanted > 0) {
    const ssize_t got = ::pread(fd, into, wanted, at);
    ok = got > 0;
    if (ok) {
      into += got;
      wanted -= static_cast<std::size_t>(got);
      at += got;
    }
  }
  ::close(fd);
  return ok;
}

}  // namespace runoff
