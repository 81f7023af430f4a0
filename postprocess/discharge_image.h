// The picture renderer: one raw PPM picture ("P6") per simulated hour in "./image/",
// every grid cell a square of 5 x 5 pixels coloured on a square-root scale between a
// display minimum and maximum that the user types or that a first walk over the
// discharge result finds.
//
// Pictures show the map the right way up: the last stored row of a frame (the
// northernmost) is the top pixel row, the first value of a row is at the left. A
// black frame line runs one cell inside the edge of the grid whatever the values.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "discharge_reader.h"
#include "parameter_prefix.h"
#include "raw_output_file.h"

namespace runoff {

// More hours than this are refused.
constexpr std::int64_t kMaximumPictureHours = 10000;

struct DisplayRange {
  float maximumDischarge = 0.0f;
  float minimumDischarge = 0.0f;
};

// The dialogue: asks whether to type the range; only the answer "y" leads to the
// two value prompts, any other answer to the automatic walk over the open discharge
// result. Closes the discharge result, checks the range, prints the range line.
// Stops on a typed value that is not a number or a typed minimum not below the
// maximum ("Wrong values inputted!"), and on a range that is not valid.
DisplayRange ChooseDisplayRange(DischargeStream& discharge, const ParameterPrefix& prefix);

// Stops on a range that is not valid, else prints the range line.
void AnnounceDisplayRange(const DisplayRange& range);

// The automatic range: starts from maximum -1 and minimum 10000 and takes in every
// value of the whole result that is neither negative nor not a number.
DisplayRange FindDisplayRange(DischargeStream& discharge, const ParameterPrefix& prefix);

// "./image/%4d_discharge.ppm": hour 1 gives "./image/   1_discharge.ppm".
std::string ImageFileName(std::int64_t hour);

// Colour indices of one frame read from the discharge stream, stored row by row.
void ReadFrameIndices(DischargeStream& discharge, const ParameterPrefix& prefix,
                      const DisplayRange& range, std::vector<int>& indices);

// Writes the picture of one frame of indices, header and pixels, in pieces of about
// 1 MiB (a small picture in one piece).
void WritePicture(RawOutputFile& file, const std::vector<int>& indices,
                  const ParameterPrefix& prefix);

// Writes the pictures of all hours from the reopened discharge result, printing
// the "Write " progress; stops when a picture file cannot be opened. With
// lastHour given, only hours firstHour to lastHour (1 <= firstHour <= lastHour <=
// Max_time_counter) are drawn; the frames before them are read and passed over.
void DrawHours(DischargeStream& discharge, const ParameterPrefix& prefix,
               const DisplayRange& range, std::int64_t firstHour = 1,
               std::int64_t lastHour = -1);

}  // namespace runoff
