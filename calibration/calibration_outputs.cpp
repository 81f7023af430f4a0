/*
 * Prepares the calibration's output folder, the text of its parameter file and evaluation table,
 * and the vertical range of its convergence picture. The text functions return strings and leave
 * the writing to their caller. Both rely on the values of a candidate standing in the same order
 * as the calibrated values.
 */
#include "calibration_outputs.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <sys/stat.h>

#include "parameter_file.h"
#include "finished_run.h"
#include "staged_files.h"
#include "stop.h"

namespace runoff {

namespace {

std::string Number(double value) { return std::isnan(value) ? "nan" : ShortestText(value); }

// A CSV field in double quotes when it holds a comma or a quote.
std::string Field(const std::string& text) {
  // A line break also forces quotes and is turned into a blank below, so each evaluation stays on
  // one line. Quotes are doubled: a "b" becomes "a ""b""".
  if (text.find_first_of(",\"\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c == '\n' ? ' ' : c;
  }
  return quoted + "\"";
}

}  // namespace

std::string MakeCalibrationFolder(const std::string& runFolder) {
  const std::string folder = InRunFolder(runFolder, kCalibrationFolder);
  struct stat status;
  // lstat does not follow links, so a link to a folder is refused as well. A path that does not
  // exist passes.
  if (lstat(folder.c_str(), &status) == 0 && !S_ISDIR(status.st_mode)) Stop(folder + " is no folder.");
  PrepareOutputFolder(folder);
  return folder;
}

std::string BestParameterText(const std::string& sourcePath,
                              const std::vector<CalibratedValue>& calibrated,
                              const std::vector<double>& values) {
  std::vector<std::string> words;
  // The count is checked because the words are indexed by parameter number below.
  if (!ReadParameterWords(sourcePath, words) || int(words.size()) < kParameterCount) {
    Stop(sourcePath + " cannot be read again.");
  }
  for (std::size_t k = 0; k < calibrated.size(); ++k) {
    // Numbers count from 1 and words from 0: number 3 replaces words[2]. Other words keep their
    // text.
    words[std::size_t(calibrated[k].number - 1)] = ShortestText(values[k]);
  }
  return FormatParameterFile(words);
}

std::string EvaluationTable(const std::vector<CalibratedValue>& calibrated,
                            const std::vector<Evaluation>& evaluations,
                            const std::vector<std::string>& gaugeNames) {
  // Chooses the layout of header and rows alike, so both branches must change together. Two values
  // and two gauges give 14 columns, one gauge 9.
  const bool several = gaugeNames.size() > 1;
  std::string text = "simulation,phase";
  for (const CalibratedValue& value : calibrated) text += "," + value.name;
  if (several) {
    text += ",objective";
    for (const std::string& name : gaugeNames) {
      text += ",objective_" + name + ",nse_" + name + ",kge_" + name + ",pbias_percent_" + name;
    }
    text += ",note\n";
  } else {
    text += ",objective,nse,kge,pbias_percent,note\n";
  }
  auto add = [&](const std::string& field) {
    text += ',';
    text += field;
  };
  const double nan = std::nan("");
  for (const Evaluation& e : evaluations) {
    text += std::to_string(e.simulation);
    add(PhaseName(e.phase));
    for (double value : e.values) add(Number(value));
    add(Number(e.objective));
    if (several) {
      for (std::size_t g = 0; g < gaugeNames.size(); ++g) {
        // A candidate without fits for a gauge gets nan in its four columns, which keeps the row
        // aligned with the header.
        const bool ran = g < e.gaugeFits.size();
        add(Number(ran ? e.gaugeObjectives[g] : nan));
        for (double measure : {ran ? e.gaugeFits[g].nse : nan, ran ? e.gaugeFits[g].kge : nan,
                               ran ? e.gaugeFits[g].pbiasPercent : nan}) {
          add(Number(measure));
        }
      }
    } else {
      for (double measure : {e.fit.nse, e.fit.kge, e.fit.pbiasPercent}) add(Number(measure));
    }
    add(Field(e.note));
    text += '\n';
  }
  return text;
}

ConvergenceFrame ConvergenceFrameOf(const std::vector<Evaluation>& evaluations) {
  ConvergenceFrame frame;
  double top = -1e300, lowest = 1e300, firstBest = 1e300;
  for (const Evaluation& e : evaluations) {
    if (!std::isfinite(e.objective)) continue;
    // The best-so-far curve starts at the first finite objective and only rises.
    if (firstBest == 1e300) firstBest = e.objective;
    top = std::max(top, e.objective);
    lowest = std::min(lowest, e.objective);
  }
  // Without any finite objective the frame is that of 0 to 1, plus margins.
  if (!(top > -1e300)) top = 1, lowest = firstBest = 0;
  const double curve = std::max(top - firstBest, 0.05);
  double bottom = lowest;
  // Far outliers would flatten the curve. With top 0.8, first 0.5 and lowest -3, the spread 3.8
  // exceeds 4 * 0.3, so the frame starts near 0.5 and lower points are counted instead.
  if (top - lowest > 4 * curve) {
    bottom = firstBest;
    frame.lowest = lowest;
    for (const Evaluation& e : evaluations) {
      if (std::isfinite(e.objective) && e.objective < bottom) ++frame.belowFrame;
    }
  }
  // The least margin of 0.01 keeps the frame open when all objectives are equal.
  const double margin = std::max(0.05 * (top - bottom), 0.01);
  frame.low = bottom - margin;
  frame.high = top + margin;
  return frame;
}

}  // namespace runoff
