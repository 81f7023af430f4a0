/*
 * Stages the text beside its target, then renames it into place.
 */
#include "output_file.h"

#include <cstdio>
#include <fstream>

#include "interruption.h"
#include "stop.h"

namespace runoff {

void WriteOutputFile(const std::string& path, const std::string& text) {
  const std::string temporary = path + ".partial";
  const PendingTemporary pending(temporary);
  std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  // Checked after close, because buffered text may fail to reach the disk only then.
  if (!out || std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
    Stop(path + " cannot be written.");
  }
}

}  // namespace runoff
