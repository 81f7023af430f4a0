// The study-area rasters of a run folder, "topoData/modDem.bin" (float), "flowDir.bin",
// "flowAcc.bin" and "riverNum.bin" (32-bit signed integers): areaRows x areaColumns
// headerless little-endian 4-byte values. The file begins with the southernmost row,
// each row from west to east, and ends with the northernmost: the reverse of the
// row order in memory, where row 0 is the north. The result frames share this layout.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace runoff {

inline constexpr const char* kTopoFolder = "topoData/";
inline constexpr const char* kElevationRaster = "modDem.bin";
inline constexpr const char* kDirectionRaster = "flowDir.bin";
inline constexpr const char* kAccumulationRaster = "flowAcc.bin";
inline constexpr const char* kRiverNumberRaster = "riverNum.bin";

enum class RasterStatus { Ok, CannotOpen, Short };

// A raster read one file row at a time, the southernmost row first.
// It owns its file: a stop while it is open closes it on the way out.
struct RasterReader {
  std::FILE* file = nullptr;
  int columns = 0;
  std::vector<char> row;  // the current file row, 4 bytes per value

  RasterReader() = default;
  RasterReader(RasterReader&& other) noexcept;
  RasterReader& operator=(RasterReader&& other) noexcept;
  ~RasterReader();
};

// Opens the raster and checks that it holds rows x columns values (a longer file is
// read only that far). Anything but a regular file counts as too short.
RasterStatus OpenRasterReader(RasterReader& reader, const std::string& path, int rows,
                              int columns);
// False when the row is not there whole (the file was cut since it was opened).
bool ReadRasterRow(RasterReader& reader);
// Reads file row fileRow (0: the southernmost) wherever the file stands, for readers
// that need only some rows.
bool ReadRasterRowAt(RasterReader& reader, int fileRow);
void CloseRasterReader(RasterReader& reader);

// Value of column c of the current file row.
float RowFloat(const RasterReader& reader, int column);
std::int32_t RowInt32(const RasterReader& reader, int column);

// Whole rasters in memory order (row 0 north).
RasterStatus ReadFloatRaster(const std::string& path, int rows, int columns,
                             std::vector<float>& northFirst);
RasterStatus ReadInt32Raster(const std::string& path, int rows, int columns,
                             std::vector<std::int32_t>& northFirst);

// Writers from memory order; false (errno set) when the file cannot be created or
// written.
bool WriteFloatRaster(const std::string& path, int rows, int columns,
                      const std::vector<float>& northFirst);
bool WriteInt32Raster(const std::string& path, int rows, int columns,
                      const std::vector<std::int32_t>& northFirst);

// Writers of values already in file order (a plain run of 4-byte values).
bool WriteFloatValues(const std::string& path, const std::vector<float>& fileOrder);
bool WriteInt32Values(const std::string& path, const std::vector<std::int32_t>& fileOrder);
// Readers of a whole file as a plain run of 4-byte values; empty when unreadable.
std::vector<float> ReadFloatValues(const std::string& path);
std::vector<std::int32_t> ReadInt32Values(const std::string& path);

}  // namespace runoff
