#include "raw_output_file.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

bool OpenRawOutputFile(RawOutputFile& file, const std::string& path) {
  file.fileDescriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  return file.fileDescriptor >= 0;
}

void WriteRawBytes(RawOutputFile& file, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::write(file.fileDescriptor, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

void CloseRawOutputFile(RawOutputFile& file) {
  if (file.fileDescriptor >= 0) ::close(file.fileDescriptor);
  file.fileDescriptor = -1;
}
