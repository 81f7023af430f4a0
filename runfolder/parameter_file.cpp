/*
 * Reads the run parameters from text, checks them and writes them back as text. ReadParameterFile
 * scans tokens by the kinds in kParameterFields, ToRunParameters spreads the resulting numbers
 * over a RunParameters, and FirstRangeViolation tests that record. Value numbers count from 1 and
 * table indices from 0; the table, the rules, ToRunParameters and ParameterAsDouble must all agree
 * on the numbering. ToRunParameters does not look at opened or valuesRead, so a caller has to
 * check them before it relies on the record.
 */
#include "parameter_file.h"

#include <charconv>
#include <cstdio>

#include "text_scanner.h"

namespace runoff {

const std::array<ParameterField, kParameterCount> kParameterFields = {{
    {"areaColumns", ValueKind::Int},
    {"areaRows", ValueKind::Int},
    {"areaSouthWestLongitude", ValueKind::Float},
    {"areaSouthWestLatitude", ValueKind::Float},
    {"inputColumns", ValueKind::Int},
    {"inputRows", ValueKind::Int},
    {"inputCellSizeX", ValueKind::Double},
    {"inputCellSizeY", ValueKind::Double},
    {"inputSouthWestLongitude", ValueKind::Double},
    {"inputSouthWestLatitude", ValueKind::Double},
    {"durationDays", ValueKind::Int},
    {"timeStepSeconds", ValueKind::Int},
    {"spaceStep", ValueKind::Int},
    {"differenceWeight", ValueKind::Double},
    {"slopeManning", ValueKind::Double},
    {"hydraulicConductivity", ValueKind::Double},
    {"soilDepth", ValueKind::Double},
    {"capillaryDepth", ValueKind::Double},
    {"conductivityExponent", ValueKind::Double},
    {"channelManning", ValueKind::Double},
    {"channelAreaThreshold", ValueKind::Int},
    {"initialRunoffHeight", ValueKind::Double},
}};

namespace {

// Fills only the member that belongs to kind; the other two keep their zeros, so whoever uses the
// number must pick the same member.
bool ScanNumber(TextScanner& scanner, ValueKind kind, ParameterNumber& number) {
  switch (kind) {
    case ValueKind::Int:
      return ScanInt(scanner, number.integer);
    case ValueKind::Float:
      return ScanFloat(scanner, number.single);
    case ValueKind::Double:
      return ScanDouble(scanner, number.real);
  }
  return false;
}

// The rule text completes the sentence "NAME must be ...", and holds tells whether a record obeys
// it. The rules on real values are written as "> 0", which NaN fails too.
struct RangeRule {
  int valueNumber;
  const char* rule;
  bool (*holds)(const RunParameters&);
};

// The values that the model cannot run with; a period of 0 days or a time step of
// a whole hour are still runs.
const RangeRule kRangeRules[] = {
    {1, "at least 1", [](const RunParameters& p) { return p.areaColumns >= 1; }},
    {2, "at least 1", [](const RunParameters& p) { return p.areaRows >= 1; }},
    {5, "at least 1", [](const RunParameters& p) { return p.inputColumns >= 1; }},
    {6, "at least 1", [](const RunParameters& p) { return p.inputRows >= 1; }},
    {11, "at least 0", [](const RunParameters& p) { return p.durationDays >= 0; }},
    {12, "from 1 to 3600",
     [](const RunParameters& p) { return p.timeStepSeconds >= 1 && p.timeStepSeconds <= 3600; }},
    {13, "at least 1", [](const RunParameters& p) { return p.spaceStep >= 1; }},
    {15, "greater than 0", [](const RunParameters& p) { return p.slopeManning > 0; }},
    {16, "greater than 0", [](const RunParameters& p) { return p.hydraulicConductivity > 0; }},
    {18, "greater than 0", [](const RunParameters& p) { return p.capillaryDepth > 0; }},
    {19, "greater than 0", [](const RunParameters& p) { return p.conductivityExponent > 0; }},
    {20, "greater than 0", [](const RunParameters& p) { return p.channelManning > 0; }},
};

template <typename T>
std::string Shortest(T value) {
  char text[64];
  // to_chars writes no terminating zero, so the string ends at result.ptr. The longest double
  // takes 24 characters, well within the 64.
  auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

}  // namespace

std::string ShortestText(float value) { return Shortest(value); }
std::string ShortestText(double value) { return Shortest(value); }

std::string FormatDegrees(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.12g", value);
  return text;
}

// count must lie between 0 and kParameterCount, because it sizes the numbers and indexes the field
// table. A file that does not open gives opened false, with count zeros in numbers.
ParameterReading ReadParameterFile(const std::string& path, int count, RealValues reals) {
  ParameterReading reading;
  reading.numbers.resize(static_cast<std::size_t>(count));
  TextScanner scanner;
  // The file is small; a small chunk spares the scanner's default 1 MiB buffer.
  if (!OpenTextScanner(scanner, path, 4096)) return reading;
  reading.opened = true;
  for (int k = 0; k < count; ++k) {
    ValueKind kind = kParameterFields[static_cast<std::size_t>(k)].kind;
    // Touches only the Float fields, values 3 and 4, whose numbers then land in real instead of
    // single.
    if (kind == ValueKind::Float && reals == RealValues::AllDouble) kind = ValueKind::Double;
    // Values are known by position alone, so nothing after a failed token could be assigned
    // reliably. If value 5 fails, valuesRead stays at 4.
    if (!ScanNumber(scanner, kind, reading.numbers[static_cast<std::size_t>(k)])) break;
    reading.valuesRead = k + 1;
  }
  CloseTextScanner(scanner);
  return reading;
}

// Values 3 and 4 are taken from single, so they carry over only from a reading made with
// RealValues::AsDeclared; with AllDouble they sit in real and come out as 0 here.
RunParameters ToRunParameters(const ParameterReading& reading) {
  // Stands in for numbers beyond those asked for: a reading of 11 values leaves values 12 to 22 at
  // 0. It is static so that the lambda can return a reference to it.
  static const ParameterNumber kUnread;
  auto n = [&](int number) -> const ParameterNumber& {
    const std::size_t index = static_cast<std::size_t>(number - 1);
    return index < reading.numbers.size() ? reading.numbers[index] : kUnread;
  };
  RunParameters p;
  p.areaColumns = n(1).integer;
  p.areaRows = n(2).integer;
  p.areaSouthWestLongitude = n(3).single;
  p.areaSouthWestLatitude = n(4).single;
  p.inputColumns = n(5).integer;
  p.inputRows = n(6).integer;
  p.inputCellSizeX = n(7).real;
  p.inputCellSizeY = n(8).real;
  p.inputSouthWestLongitude = n(9).real;
  p.inputSouthWestLatitude = n(10).real;
  p.durationDays = n(11).integer;
  p.timeStepSeconds = n(12).integer;
  p.spaceStep = n(13).integer;
  p.differenceWeight = n(14).real;
  p.slopeManning = n(15).real;
  p.hydraulicConductivity = n(16).real;
  p.soilDepth = n(17).real;
  p.capillaryDepth = n(18).real;
  p.conductivityExponent = n(19).real;
  p.channelManning = n(20).real;
  p.channelAreaThreshold = n(21).integer;
  p.initialRunoffHeight = n(22).real;
  // The time step is 0 when it was not read, hence the guard against dividing by it. A step of 7 s
  // gives 3600 / 7 = 514, and one above 3600 s gives 0.
  p.stepsPerHour = p.timeStepSeconds > 0 ? 3600 / p.timeStepSeconds : 0;
  return p;
}

// Both int and float widen to double exactly, so FormatParameterFile can cast the result back
// without loss. A number outside 1 to 22 gives 0.
double ParameterAsDouble(const RunParameters& p, int number) {
  switch (number) {
    case 1: return p.areaColumns;
    case 2: return p.areaRows;
    case 3: return p.areaSouthWestLongitude;
    case 4: return p.areaSouthWestLatitude;
    case 5: return p.inputColumns;
    case 6: return p.inputRows;
    case 7: return p.inputCellSizeX;
    case 8: return p.inputCellSizeY;
    case 9: return p.inputSouthWestLongitude;
    case 10: return p.inputSouthWestLatitude;
    case 11: return p.durationDays;
    case 12: return p.timeStepSeconds;
    case 13: return p.spaceStep;
    case 14: return p.differenceWeight;
    case 15: return p.slopeManning;
    case 16: return p.hydraulicConductivity;
    case 17: return p.soilDepth;
    case 18: return p.capillaryDepth;
    case 19: return p.conductivityExponent;
    case 20: return p.channelManning;
    case 21: return p.channelAreaThreshold;
    case 22: return p.initialRunoffHeight;
  }
  return 0;
}

std::string FirstRangeViolation(const RunParameters& parameters,
                                const std::vector<int>& valueNumbers) {
  // The outer loop runs over the rules, so the first message follows their order, whatever the
  // order of valueNumbers. Numbers without a rule, such as 14, are passed over.
  for (const RangeRule& rule : kRangeRules) {
    bool asked = false;
    for (int number : valueNumbers) asked = asked || number == rule.valueNumber;
    if (asked && !rule.holds(parameters)) {
      return std::string("param-event.dat: ") +
             kParameterFields[static_cast<std::size_t>(rule.valueNumber - 1)].name + " must be " +
             rule.rule + ".";
    }
  }
  return {};
}

// Taken from the table itself, so a rule added there is also applied by callers that pass this
// list to FirstRangeViolation.
std::vector<int> AllRangeRules() {
  std::vector<int> numbers;
  for (const RangeRule& rule : kRangeRules) numbers.push_back(rule.valueNumber);
  return numbers;
}

std::string FormatParameterFile(const RunParameters& p) {
  std::vector<std::string> texts;
  for (int number = 1; number <= kParameterCount; ++number) {
    switch (kParameterFields[static_cast<std::size_t>(number - 1)].kind) {
      case ValueKind::Int:
        texts.push_back(std::to_string(static_cast<long long>(ParameterAsDouble(p, number))));
        break;
      case ValueKind::Float:
        // The cast back to float matters: 5.7 held in single precision prints as 5.7, but its
        // widened double would print as 5.699999809265137.
        texts.push_back(Shortest(static_cast<float>(ParameterAsDouble(p, number))));
        break;
      case ValueKind::Double:
        texts.push_back(Shortest(ParameterAsDouble(p, number)));
        break;
    }
  }
  return FormatParameterFile(texts);
}

// The last value gets its line end too, and an empty list gives an empty text. Neither the number
// of texts nor their content is checked.
std::string FormatParameterFile(const std::vector<std::string>& texts) {
  std::string text;
  for (const std::string& value : texts) {
    text += value;
    text += '\n';
  }
  return text;
}

bool ReadParameterWords(const std::string& path, std::vector<std::string>& words) {
  TextScanner scanner;
  if (!OpenTextScanner(scanner, path, 4096)) return false;
  // Cleared only once the file is open, so a failed call leaves the caller's words as they were.
  // The loop does not stop at the 22nd word.
  words.clear();
  std::string word;
  while (ScanWord(scanner, word)) words.push_back(word);
  CloseTextScanner(scanner);
  return true;
}

}  // namespace runoff
