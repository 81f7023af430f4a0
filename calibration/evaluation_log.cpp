/*
 * Keeps the table of simulations on disk while the search goes on and reads it back for a resumed
 * calibration. Opening parses the earlier lines into log.recorded and rewrites the file with them;
 * after that a lookup by simulation number answers from log.recorded, and appending adds new lines
 * through the same open file. Header and lines both come from EvaluationTable, so the parser here
 * must follow its column order. The log owns the file handle and closes it when destroyed.
 */
#include "evaluation_log.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "parameter_file.h"
#include "stop.h"

namespace runoff {

namespace {

// The fields of one line, a field in double quotes holding commas and doubled quotes.
std::vector<std::string> SplitFields(const std::string& line) {
  // Starts with one empty field and adds one per unquoted comma, so empty fields count too: a,,b
  // gives three.
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      // Inside quotes a doubled quote stands for one, and the second is skipped: "a ""b"", c" is
      // the single field a "b", c.
      if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        fields.back() += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        fields.back() += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

// The number must take up the whole text: 0.5 passes, 0.5x and an empty field do not. strtod also
// reads nan, so a field holding it is accepted.
bool ReadNumber(const std::string& text, double& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  return end == text.c_str() + text.size();
}

bool ReadPhase(const std::string& text, SearchPhase& phase) {
  for (SearchPhase candidate : {SearchPhase::Start, SearchPhase::Global, SearchPhase::Local}) {
    if (text == PhaseName(candidate)) {
      phase = candidate;
      return true;
    }
  }
  return false;
}

// One line back into its evaluation; false when it is not a line of this table.
bool ReadEvaluationLine(const std::string& line, std::size_t valueCount, std::size_t gauges,
                        RecordedEvaluation& recorded) {
  const std::vector<std::string> fields = SplitFields(line);
  // Five values and one gauge make 2 + 5 + 4 + 1 = 12 fields; with two gauges the measures are 1 +
  // 4 x 2 = 9 and the fields 17.
  const std::size_t measures = gauges > 1 ? 1 + 4 * gauges : 4;
  if (fields.size() != 2 + valueCount + measures + 1) return false;
  Evaluation& e = recorded.evaluation;
  double number = 0;
  if (!ReadNumber(fields[0], number) || !ReadPhase(fields[1], e.phase)) return false;
  e.simulation = int(number);
  std::size_t k = 2;
  for (std::size_t v = 0; v < valueCount; ++v, ++k) {
    double value = 0;
    if (!ReadNumber(fields[k], value)) return false;
    e.values.push_back(value);
    recorded.valueTexts.push_back(fields[k]);
  }
  if (!ReadNumber(fields[k++], e.objective)) return false;
  if (gauges > 1) {
    for (std::size_t g = 0; g < gauges; ++g) {
      double objective = 0;
      FitMetrics fit;
      if (!ReadNumber(fields[k], objective) || !ReadNumber(fields[k + 1], fit.nse) ||
          !ReadNumber(fields[k + 2], fit.kge) || !ReadNumber(fields[k + 3], fit.pbiasPercent)) {
        return false;
      }
      k += 4;
      if (std::isnan(objective) && std::isnan(fit.nse)) continue;  // that gauge did not run
      e.gaugeObjectives.push_back(objective);
      e.gaugeFits.push_back(fit);
    }
    if (!e.gaugeFits.empty()) e.fit = e.gaugeFits.front();
  } else {
    if (!ReadNumber(fields[k], e.fit.nse) || !ReadNumber(fields[k + 1], e.fit.kge) ||
        !ReadNumber(fields[k + 2], e.fit.pbiasPercent)) {
      return false;
    }
    k += 3;
  }
  e.note = fields[k];
  return true;
}

std::string HeaderOf(const std::vector<CalibratedValue>& calibrated,
                     const std::vector<std::string>& gaugeNames) {
  return EvaluationTable(calibrated, {}, gaugeNames);
}

// Flushing after each text hands it to the operating system at once, so lines already written
// outlive a killed process.
void WriteText(EvaluationLog& log, const std::string& text) {
  if (std::fwrite(text.data(), 1, text.size(), log.file) != text.size() ||
      std::fflush(log.file) != 0) {
    Stop(log.path + " cannot be written.");
  }
}

}  // namespace

EvaluationLog::~EvaluationLog() {
  if (file != nullptr) std::fclose(file);
}

void OpenEvaluationLog(EvaluationLog& log, const std::string& path,
                       const std::vector<CalibratedValue>& calibrated,
                       const std::vector<std::string>& gaugeNames, bool resume) {
  log.path = path;
  log.gaugeNames = gaugeNames;
  const std::string header = HeaderOf(calibrated, gaugeNames);
  std::string kept = header;
  std::ifstream earlier;
  if (resume) earlier.open(path, std::ios::binary);
  if (resume && earlier) {
    std::stringstream whole;
    whole << earlier.rdbuf();
    const std::string text = whole.str();
    if (text.compare(0, header.size(), header) != 0) {
      Stop("--resume: " + path + " is the table of another calibration (its header differs).");
    }
    // Whole lines only: a line cut by a kill is simulated again.
    std::size_t begin = header.size();
    for (std::size_t end; (end = text.find('\n', begin)) != std::string::npos; begin = end + 1) {
      const std::string line = text.substr(begin, end - begin);
      RecordedEvaluation recorded;
      if (!ReadEvaluationLine(line, calibrated.size(), gaugeNames.size(), recorded) ||
          recorded.evaluation.simulation != int(log.recorded.size()) + 1) {
        Stop("--resume: line " + std::to_string(log.recorded.size() + 2) + " of " + path +
             " cannot be read.");
      }
      log.recorded.push_back(std::move(recorded));
      kept += line + "\n";
    }
  }
  // Mode wb empties the file, so the earlier text has to be in memory by now. Writing kept back
  // leaves out a cut last line, and the next append starts on a fresh line.
  log.file = std::fopen(path.c_str(), "wb");
  if (log.file == nullptr) Stop(path + " cannot be written.");
  WriteText(log, kept);
}

void AppendEvaluation(EvaluationLog& log, const std::vector<CalibratedValue>& calibrated,
                      const Evaluation& evaluation) {
  const std::string table = EvaluationTable(calibrated, {evaluation}, log.gaugeNames);
  // The table built for one evaluation begins with the header, so only the text after its first
  // line break is appended.
  WriteText(log, table.substr(table.find('\n') + 1));
}

const Evaluation* RecordedSimulation(const EvaluationLog& log, int simulation,
                                     SearchPhase phase, const std::vector<double>& values) {
  if (simulation < 1 || std::size_t(simulation) > log.recorded.size()) return nullptr;
  const RecordedEvaluation& recorded = log.recorded[std::size_t(simulation) - 1];
  bool same = recorded.evaluation.phase == phase && recorded.valueTexts.size() == values.size();
  for (std::size_t k = 0; same && k < values.size(); ++k) {
    // Texts are compared, not doubles, so no tolerance is involved: the value asked for must give
    // the very text the file holds.
    same = recorded.valueTexts[k] == ShortestText(values[k]);
  }
  if (!same) {
    Stop("--resume: simulation " + std::to_string(simulation) + " of " + log.path +
         " holds other values than this calibration asks for (other options or another run).");
  }
  // The pointer leads into log.recorded and holds only while that list is unchanged.
  return &recorded.evaluation;
}

}  // namespace runoff
