// Each cell's largest hourly discharge in every calendar year that a run covers
// whole, gathered while the hourly result file is streamed frame by frame, so that
// memory holds one value per cell and year and never the hours of the run.
//
// Hour k (from 1) of a run belongs to the day of its start, day (k - 1) div 24 after
// the run's first day (hour 24 of a day ends at 00:00 of the next but is still that
// day's). A year counts only when the run holds all of its days: a year cut by the
// start or the end of the run would bias its maximum low.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "civil_date.h"

namespace runoff {

struct YearSpan {
  int year = 0;
  std::int64_t firstFrame = 0;  // frame index (from 0) of the year's first hour
  std::int64_t frames = 0;      // 8760, or 8784 in a leap year
};

// The calendar years lying whole in a run of durationDays that starts on start, in order.
std::vector<YearSpan> WholeYears(const CivilDate& start, int durationDays);

// Maxima in m3/s, [year index][cell] with cells in the result files' order. A cell
// that holds only the no-data value (or NaN) in a year keeps the no-data value
// there. NaN never replaces a maximum.
struct AnnualMaxima {
  std::size_t cells = 0;
  std::vector<YearSpan> years;
  std::vector<float> values;

  const float* Year(std::size_t y) const { return values.data() + y * cells; }
};

AnnualMaxima MakeAnnualMaxima(std::size_t cells, const std::vector<YearSpan>& years);
// Takes count frames of every cell, the first of them frame firstFrame of the run;
// frames outside the whole years are passed over.
void UpdateAnnualMaxima(AnnualMaxima& maxima, std::int64_t firstFrame, const float* frames,
                        std::int64_t count);

// Streams the hourly file at path (frames of rows x columns) up to the end of the
// last whole year; stops with a message naming the file when it ends early.
AnnualMaxima ReadAnnualMaxima(const std::string& path, int rows, int columns,
                              const std::vector<YearSpan>& years);

}  // namespace runoff
