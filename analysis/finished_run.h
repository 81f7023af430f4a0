// A finished run folder as every tool after the simulator reads it, given on the
// command line (not the working folder): the run parameters as the simulator reads
// them (values 3 and 4, the corner, in single precision, the value the simulator
// placed its cells from), checked by the simulator's range rules and to hold at
// least one day; the first day of the run; and the result files, each checked to
// hold exactly the frames of the study area and the duration before anything is
// read from it.
//
// The first day is found by the one rule of run_start.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "civil_date.h"
#include "parameter_file.h"
#include "result_frames.h"
#include "run_start.h"

namespace runoff {

struct FinishedRun {
  std::string runFolder;
  RunParameters parameters;
  CivilDate start;  // the first simulated day
  StartSource startSource = StartSource::Default;
  // The run the outputs made from it come from (run_identity.h), where a tool
  // records it in what it writes; empty elsewhere.
  std::string identity;
};

// Reads and checks the folder and its parameter file and finds the first day;
// stops with a message naming the file at fault.
FinishedRun LoadFinishedRun(const std::string& runFolder, const std::optional<CivilDate>& start);

// RUN_FOLDER/output/FILE of the run, and the frames it holds.
std::string ResultPath(const FinishedRun& run, ResultKind kind);
std::int64_t FrameCount(const FinishedRun& run, ResultKind kind);

// ResultPath, after checking that the file holds exactly FrameCount frames; stops
// when it cannot be opened, is no regular file, or is shorter or longer.
std::string CheckedResultFile(const FinishedRun& run, ResultKind kind);

// Frame index (from 0) of a checked result file, in file order (south row first).
std::vector<float> ReadFrame(const std::string& path, const RunParameters& parameters,
                             std::int64_t index);

}  // namespace runoff
