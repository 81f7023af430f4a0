#include "discharge_reader.h"

#include <bit>
#include <cerrno>
#include <fcntl.h>
#include <iostream>
#include <sys/stat.h>
#include <unistd.h>

// Values are copied straight from the file into floats.
static_assert(std::endian::native == std::endian::little,
              "the discharge result is little-endian");

namespace {

const char* const kDischargePath = "./dischargeHourly.bin";
constexpr std::size_t kBlockSize = std::size_t{1} << 20;

}  // namespace

bool OpenDischargeResult(DischargeStream& stream) {
  std::cout << "Read " << kDischargePath << std::endl;
  stream.fileDescriptor = ::open(kDischargePath, O_RDONLY);
  if (stream.fileDescriptor < 0) stream.failed = true;
  stream.position = stream.filled = 0;
  if (stream.buffer.empty()) stream.buffer.resize(kBlockSize);
  return !stream.failed;
}

void CloseDischargeResult(DischargeStream& stream) {
  if (stream.fileDescriptor >= 0) ::close(stream.fileDescriptor);
  stream.fileDescriptor = -1;
  stream.position = stream.filled = 0;
}

bool DischargeResultIsShort(const DischargeStream& stream, const ParameterPrefix& prefix) {
  struct stat status {};
  if (::fstat(stream.fileDescriptor, &status) != 0) return false;
  std::uint64_t bytes = 0;
  if (S_ISREG(status.st_mode)) {
    bytes = static_cast<std::uint64_t>(status.st_size);
  } else if (!S_ISDIR(status.st_mode)) {
    return false;
  }
  // bytes < hours x rows x columns x 4, by stepwise floor division so that no
  // product can overflow.
  const std::uint64_t wholeFrames = bytes / 4 / static_cast<std::uint64_t>(prefix.areaColumns) /
                                    static_cast<std::uint64_t>(prefix.areaRows);
  return wholeFrames < static_cast<std::uint64_t>(prefix.Max_time_counter);
}

bool ReadDischargeValueAcrossBlocks(DischargeStream& stream, float& value) {
  if (stream.failed || stream.fileDescriptor < 0) {
    stream.failed = true;
    return false;
  }
  std::size_t unread = stream.filled - stream.position;
  std::memmove(stream.buffer.data(), stream.buffer.data() + stream.position, unread);
  stream.position = 0;
  stream.filled = unread;
  while (stream.filled < sizeof value) {
    ssize_t got = ::read(stream.fileDescriptor, stream.buffer.data() + stream.filled,
                         stream.buffer.size() - stream.filled);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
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
