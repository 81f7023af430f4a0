// evaluations.csv while a calibration runs: its header when the calibration starts,
// then each simulation's line as soon as it ends, written and flushed, so that an
// interrupted calibration leaves every simulation it ended. A calibration resumed
// from the file (--resume) takes those lines back: the search asks for the same
// points in the same order, each recorded simulation answers with its recorded
// values instead of a new run, and the file goes on from its last whole line, so
// that the resumed calibration ends with the table and the best values of an
// uninterrupted one.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "calibration_outputs.h"

namespace runoff {

struct RecordedEvaluation {
  std::vector<std::string> valueTexts;  // the calibrated values as the line holds them
  Evaluation evaluation;
};

struct EvaluationLog {
  std::string path;
  std::vector<std::string> gaugeNames;
  std::FILE* file = nullptr;
  std::vector<RecordedEvaluation> recorded;  // the lines of the calibration resumed

  EvaluationLog() = default;
  EvaluationLog(const EvaluationLog&) = delete;
  EvaluationLog& operator=(const EvaluationLog&) = delete;
  ~EvaluationLog();
};

// Starts the file with its header, or with resume takes back the whole lines of the
// file an earlier run of the same calibration left (none when there is no file);
// stops when that file's header is not this calibration's or a line cannot be read.
void OpenEvaluationLog(EvaluationLog& log, const std::string& path,
                       const std::vector<CalibratedValue>& calibrated,
                       const std::vector<std::string>& gaugeNames, bool resume);

// The line of one simulation at the end of the file, flushed.
void AppendEvaluation(EvaluationLog& log, const std::vector<CalibratedValue>& calibrated,
                      const Evaluation& evaluation);

// The recorded simulation of that number (from 1) when the file holds it and its
// values are those asked for now, else nullptr; stops when the file holds it with
// other values (another search or other options).
const Evaluation* RecordedSimulation(const EvaluationLog& log, int simulation,
                                     SearchPhase phase, const std::vector<double>& values);

}  // namespace runoff
