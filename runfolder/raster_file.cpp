/*
 * Moves grids of 4-byte values between headerless files and memory, turning the row order over on
 * the way. A RasterReader holds the open file and one row buffer: OpenRasterReader sizes that
 * buffer, each row read overwrites it, and RowFloat or RowInt32 picks values out of it.
 * Whole-raster reads run through the same reader, while the writers use the file directly. The
 * typed functions are thin wrappers around templates that rely on 4-byte elements.
 */
#include "raster_file.h"

#include <bit>
#include <cstring>
#include <sys/stat.h>

namespace runoff {

// Values are copied between files and memory as they are.
static_assert(std::endian::native == std::endian::little, "run-folder files are little-endian");

// Clearing the source's pointer leaves one owner, so the file is not closed twice by the two
// destructors.
RasterReader::RasterReader(RasterReader&& other) noexcept
    : file(other.file), columns(other.columns), row(std::move(other.row)) {
  other.file = nullptr;
}

RasterReader& RasterReader::operator=(RasterReader&& other) noexcept {
  if (this != &other) {
    // The file held so far must be closed before its pointer is overwritten, or the handle would
    // leak.
    CloseRasterReader(*this);
    file = other.file;
    columns = other.columns;
    row = std::move(other.row);
    other.file = nullptr;
  }
  return *this;
}

RasterReader::~RasterReader() { CloseRasterReader(*this); }

RasterStatus OpenRasterReader(RasterReader& reader, const std::string& path, int rows,
                              int columns) {
  // Assigning a fresh reader closes a file still open from earlier use, so one reader can serve
  // several rasters in turn.
  reader = RasterReader{};
  reader.file = std::fopen(path.c_str(), "rb");
  if (reader.file == nullptr) return RasterStatus::CannotOpen;
  struct stat status;
  // Starting with 4LL keeps the product in 64 bits: 30000 x 30000 cells need 3,600,000,000 bytes,
  // more than a 32-bit int holds.
  const long long needed = 4LL * rows * columns;
  if (fstat(fileno(reader.file), &status) != 0 || !S_ISREG(status.st_mode) ||
      status.st_size < needed) {
    CloseRasterReader(reader);
    return RasterStatus::Short;
  }
  reader.columns = columns;
  // The buffer's size is also the byte count of each row read and the stride of ReadRasterRowAt,
  // so it must stay 4 x columns.
  reader.row.resize(std::size_t(4) * static_cast<std::size_t>(columns));
  return RasterStatus::Ok;
}

bool ReadRasterRow(RasterReader& reader) {
  if (std::fread(reader.row.data(), 1, reader.row.size(), reader.file) == reader.row.size()) {
    return true;
  }
  // A partly read row is wiped, so a caller that carries on sees zeros and not a mix of two rows.
  std::memset(reader.row.data(), 0, reader.row.size());
  return false;
}

// The place is the row number times the row's bytes: with 5 columns, file row 3 starts at byte 60.
// The file is left just after the row, so a following ReadRasterRow gives the next one to the
// north.
bool ReadRasterRowAt(RasterReader& reader, int fileRow) {
  const off_t offset = off_t(fileRow) * off_t(reader.row.size());
  if (fseeko(reader.file, offset, SEEK_SET) != 0) {
    std::memset(reader.row.data(), 0, reader.row.size());
    return false;
  }
  return ReadRasterRow(reader);
}

// May be called repeatedly, since the pointer is cleared. The row buffer stays, so the last row
// can still be read from it.
void CloseRasterReader(RasterReader& reader) {
  if (reader.file != nullptr) std::fclose(reader.file);
  reader.file = nullptr;
}

// Column counts from 0 and must be below the reader's columns; nothing checks it here. The copy
// avoids reading a float through a char buffer's pointer.
float RowFloat(const RasterReader& reader, int column) {
  float value;
  std::memcpy(&value, reader.row.data() + std::size_t(4) * static_cast<std::size_t>(column), 4);
  return value;
}

std::int32_t RowInt32(const RasterReader& reader, int column) {
  std::int32_t value;
  std::memcpy(&value, reader.row.data() + std::size_t(4) * static_cast<std::size_t>(column), 4);
  return value;
}

namespace {

template <typename T>
RasterStatus ReadRaster(const std::string& path, int rows, int columns, std::vector<T>& out) {
  RasterReader reader;
  const RasterStatus status = OpenRasterReader(reader, path, rows, columns);
  if (status != RasterStatus::Ok) return status;
  out.resize(static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns));
  // Counting down puts the first file row into the last memory row: with 3 rows, the file's rows
  // land in memory rows 2, 1 and 0.
  for (int r = rows - 1; r >= 0; --r) {
    // After a stop here out already has its full size, but the rows further north were not filled
    // from the file.
    if (!ReadRasterRow(reader)) return RasterStatus::Short;
    std::memcpy(out.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(columns),
                reader.row.data(), reader.row.size());
  }
  CloseRasterReader(reader);
  return RasterStatus::Ok;
}

// Writes the last memory row first, the mirror of ReadRaster. The vector must hold at least rows x
// columns values.
template <typename T>
bool WriteRaster(const std::string& path, int rows, int columns, const std::vector<T>& values) {
  static_assert(sizeof(T) == 4);
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  bool ok = true;
  const std::size_t rowBytes = std::size_t(4) * static_cast<std::size_t>(columns);
  for (int r = rows - 1; r >= 0 && ok; --r) {
    const T* row = values.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(columns);
    ok = std::fwrite(row, 1, rowBytes, file) == rowBytes;
  }
  // fclose comes first in the condition so that the file is closed even after a failed write; it
  // can also report a failure of data still buffered.
  return std::fclose(file) == 0 && ok;
}

template <typename T>
bool WriteValues(const std::string& path, const std::vector<T>& values) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  // An empty vector skips the write and still succeeds, leaving an empty file.
  const bool ok = values.empty() ||
                  std::fwrite(values.data(), sizeof(T), values.size(), file) == values.size();
  return std::fclose(file) == 0 && ok;
}

}  // namespace

RasterStatus ReadFloatRaster(const std::string& path, int rows, int columns,
                             std::vector<float>& northFirst) {
  return ReadRaster(path, rows, columns, northFirst);
}

RasterStatus ReadInt32Raster(const std::string& path, int rows, int columns,
                             std::vector<std::int32_t>& northFirst) {
  return ReadRaster(path, rows, columns, northFirst);
}

bool WriteFloatRaster(const std::string& path, int rows, int columns,
                      const std::vector<float>& northFirst) {
  return WriteRaster(path, rows, columns, northFirst);
}

bool WriteInt32Raster(const std::string& path, int rows, int columns,
                      const std::vector<std::int32_t>& northFirst) {
  return WriteRaster(path, rows, columns, northFirst);
}

bool WriteFloatValues(const std::string& path, const std::vector<float>& fileOrder) {
  return WriteValues(path, fileOrder);
}

bool WriteInt32Values(const std::string& path, const std::vector<std::int32_t>& fileOrder) {
  return WriteValues(path, fileOrder);
}

namespace {

template <typename T>
std::vector<T> ReadValues(const std::string& path) {
  std::vector<T> values;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return values;
  T buffer[4096];
  std::size_t got;
  // fread counts whole values, so 1 to 3 bytes at the file's end are dropped: a 10-byte file gives
  // two values.
  while ((got = std::fread(buffer, sizeof(T), 4096, file)) > 0) {
    values.insert(values.end(), buffer, buffer + got);
  }
  std::fclose(file);
  return values;
}

}  // namespace

std::vector<float> ReadFloatValues(const std::string& path) { return ReadValues<float>(path); }

std::vector<std::int32_t> ReadInt32Values(const std::string& path) {
  return ReadValues<std::int32_t>(path);
}

}  // namespace runoff
