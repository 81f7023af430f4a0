// A file written as raw bytes (no line-end translation), created or cut to length
// 0 when opened. Callers gather their bytes and hand them over in large pieces;
// each piece goes to the file at once, unbuffered. Write errors are not reported.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace runoff {

struct RawOutputFile {
  int fileDescriptor = -1;
};

// False when the file cannot be created or opened for writing, and when the file
// or the folder that holds it is a symbolic link (they are not followed).
bool OpenRawOutputFile(RawOutputFile& file, const std::string& path);
void WriteRawBytes(RawOutputFile& file, std::string_view bytes);
void CloseRawOutputFile(RawOutputFile& file);

}  // namespace runoff
