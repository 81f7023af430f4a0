#include "raw_output_file.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace runoff {

bool OpenRawOutputFile(RawOutputFile& file, const std::string& path) {
  // Neither the file nor the folder it is made in may be a symbolic link: a run
  // folder must not be able to send the output somewhere else.
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const int folderDescriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
  if (folderDescriptor < 0) return false;
  file.fileDescriptor =
      ::openat(folderDescriptor, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0666);
  ::close(folderDescriptor);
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

}  // namespace runoff
