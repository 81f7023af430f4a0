/*
 * Draws the hourly frames of a discharge result as binary PPM pictures, with one colour range for
 * all hours so that they compare. The range is settled first, typed in or found by reading the
 * whole result; ChooseDisplayRange closes the stream either way, so drawing needs the result
 * opened afresh. For each hour the values become colour indices, and the indices become blocks of
 * pixels. DrawHours leaves its stream open for the caller to close.
 */
#include "discharge_image.h"

#include <cmath>
#include <cstdio>
#include <iostream>

#include "colour_ramp.h"
#include "stop.h"

namespace runoff {

namespace {

constexpr int kPixelsPerCell = 5;
constexpr std::size_t kWritePiece = std::size_t{1} << 20;

}  // namespace

DisplayRange FindDisplayRange(DischargeStream& discharge, const ParameterPrefix& prefix) {
  DisplayRange range{-1.0f, 10000.0f};
  float value = 0.0f;
  for (std::int64_t k = 1; k <= prefix.Max_time_counter; ++k) {
    for (int r = 1; r <= prefix.areaRows; ++r) {
      for (int c = 1; c <= prefix.areaColumns; ++c) {
        ReadDischargeValue(discharge, value);
        if (value < 0.0f || std::isnan(value)) continue;
        if (value < range.minimumDischarge) range.minimumDischarge = value;
        if (value > range.maximumDischarge) range.maximumDischarge = value;
      }
    }
  }
  return range;
}

DisplayRange ChooseDisplayRange(DischargeStream& discharge, const ParameterPrefix& prefix) {
  std::cout << std::endl;
  std::cout << "Do you want to set the maximum and minimun values of rainfall intensity? (y/n)"
            << std::endl;
  std::string answer;
  std::cin >> answer;
  DisplayRange range;
  // Only the exact answer y leads to the questions; Y, yes or an end of input all lead to the scan
  // of the result.
  if (answer == "y") {
    std::cout << "Input maximum value : ";
    if (!(std::cin >> range.maximumDischarge)) Stop("Wrong values inputted!");
    std::cout << "Input minimum value : ";
    if (!(std::cin >> range.minimumDischarge)) Stop("Wrong values inputted!");
    // Equal bounds are refused as well, because ColourIndex divides by their difference.
    if (range.minimumDischarge >= range.maximumDischarge) Stop("Wrong values inputted!");
  } else {
    range = FindDisplayRange(discharge, prefix);
  }
  CloseDischargeResult(discharge);
  AnnounceDisplayRange(range);
  return range;
}

void AnnounceDisplayRange(const DisplayRange& range) {
  // Holds a range that did not come from the dialogue to the same rule before any picture is
  // drawn.
  if (range.minimumDischarge >= range.maximumDischarge) {
    Stop("Maximun discharge <= Minimum discharge!");
  }
  std::cout << "Maximun discharge = " << range.maximumDischarge
            << " Minimum discharge = " << range.minimumDischarge << std::endl;
}

std::string ImageFileName(std::int64_t hour) {
  char name[64];
  // The width pads with blanks, not zeros: hour 7 gives "./image/   7_discharge.ppm", with three
  // blanks, while hour 12345 simply takes five digits. Whatever looks for the pictures has to
  // build the same name.
  std::snprintf(name, sizeof name, "./image/%4lld_discharge.ppm", static_cast<long long>(hour));
  return name;
}

void ReadFrameIndices(DischargeStream& discharge, const ParameterPrefix& prefix,
                      const DisplayRange& range, std::vector<int>& indices) {
  const int rows = prefix.areaRows;
  const int columns = prefix.areaColumns;
  float value = 0.0f;
  for (int i = 0; i < rows; ++i) {
    // The vector is not resized here; it must already hold rows x columns entries.
    int* row = indices.data() + static_cast<std::size_t>(i) * static_cast<std::size_t>(columns);
    // The frame line runs one cell inside the edge, so the outermost cells keep their own colours.
    // With 10 rows it covers rows 1 and 8, counted from 0.
    const bool frameRow = i == 1 || i == rows - 2;
    for (int j = 0; j < columns; ++j) {
      ReadDischargeValue(discharge, value);  // read even where the frame line hides it
      if (frameRow || j == 1 || j == columns - 2) {
        row[j] = kBlackIndex;
      } else {
        row[j] = ColourIndex(value, range.minimumDischarge, range.maximumDischarge);
      }
    }
  }
}

void WritePicture(RawOutputFile& file, const std::vector<int>& indices,
                  const ParameterPrefix& prefix) {
  const std::size_t columns = static_cast<std::size_t>(prefix.areaColumns);
  const std::int64_t width = std::int64_t{kPixelsPerCell} * prefix.areaColumns;
  const std::int64_t height = std::int64_t{kPixelsPerCell} * prefix.areaRows;
  // The PPM header: the binary colour format, width and height in pixels, and the largest
  // component value. An area of 400 x 300 cells gives "2000 1500".
  std::string bytes = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";

  // One line of pixels at three bytes each, built once per row of cells and then appended five
  // times to make the cells square.
  std::string pixelRow(static_cast<std::size_t>(width) * 3, '\0');
  // Top of the picture first: the last stored row is the northernmost.
  for (int i = prefix.areaRows - 1; i >= 0; --i) {
    const int* row = indices.data() + static_cast<std::size_t>(i) * columns;
    char* pixel = pixelRow.data();
    for (std::size_t j = 0; j < columns; ++j) {
      const Colour colour = ColourRamp(row[j]);
      for (int p = 0; p < kPixelsPerCell; ++p) {
        *pixel++ = static_cast<char>(colour.red);
        *pixel++ = static_cast<char>(colour.green);
        *pixel++ = static_cast<char>(colour.blue);
      }
    }
    for (int p = 0; p < kPixelsPerCell; ++p) {
      // Writes before the text would grow past one piece of 1 MiB. The test for empty avoids an
      // empty write when a single pixel line is longer than a piece; such a line is then taken
      // whole.
      if (!bytes.empty() && bytes.size() + pixelRow.size() > kWritePiece) {
        WriteRawBytes(file, bytes);
        bytes.clear();
      }
      bytes += pixelRow;
    }
  }
  WriteRawBytes(file, bytes);
}

void DrawHours(DischargeStream& discharge, const ParameterPrefix& prefix,
               const DisplayRange& range, std::int64_t firstHour, std::int64_t lastHour) {
  // A negative last hour stands for the end of the run, while 0 draws nothing. A last hour beyond
  // the run is not cut back here, so the caller has to keep it within Max_time_counter.
  if (lastHour < 0) lastHour = prefix.Max_time_counter;
  if (lastHour < 1) return;
  // One frame of indices, reused for every hour. The short-result check has bounded
  // rows x columns by the file size.
  std::vector<int> indices(static_cast<std::size_t>(prefix.areaRows) *
                           static_cast<std::size_t>(prefix.areaColumns));
  for (std::int64_t k = 1; k <= lastHour; ++k) {
    if (k < firstHour) {
      // Frames before the first wanted hour are read only to move the stream on, and their indices
      // are overwritten. With hours 3 to 5, frames 1 and 2 pass here and three pictures are
      // written.
      ReadFrameIndices(discharge, prefix, range, indices);
      continue;
    }
    const std::string name = ImageFileName(k);
    std::cout << "Write " << name << '\r';  // no flush: the progress overwrites one line
    RawOutputFile file;
    if (!OpenRawOutputFile(file, name)) Stop("Image output file cannot open.");
    ReadFrameIndices(discharge, prefix, range, indices);
    WritePicture(file, indices, prefix);
    CloseRawOutputFile(file);
  }
}

}  // namespace runoff
