/*
 * Reads an observed discharge file and hands its text to the parser of its layout. ReadGaugeRecord
 * loads the whole file, and ParseGaugeRecord uses the format asked for or has DetectGaugeFormat
 * tell it from the leading lines. The small converters for format names and UTC offsets serve the
 * options and messages.
 */
#include "gauge_record.h"

#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "gauge_record_text.h"
#include "stop.h"

namespace runoff {

bool ReadGaugeFormat(const std::string& name, GaugeFormat& format) {
  if (name == "grdc") {
    format = GaugeFormat::Grdc;
  } else if (name == "usgs") {
    format = GaugeFormat::Usgs;
  } else if (name == "csv") {
    format = GaugeFormat::Csv;
  } else {
    return false;
  }
  return true;
}

const char* GaugeFormatName(GaugeFormat format) {
  switch (format) {
    case GaugeFormat::Grdc: return "GRDC";
    case GaugeFormat::Usgs: return "USGS RDB";
    case GaugeFormat::Csv: return "CSV";
    case GaugeFormat::Detect: break;
  }
  return "";
}

bool ReadUtcOffset(const std::string& text, int& minutes) {
  auto digit = [&](std::size_t k) { return std::isdigit(static_cast<unsigned char>(text[k])) != 0; };
  // The length is tested first, which keeps the indexing below within the text.
  if (text.size() != 6 || (text[0] != '+' && text[0] != '-') || text[3] != ':' || !digit(1) ||
      !digit(2) || !digit(4) || !digit(5)) {
    return false;
  }
  const int hours = (text[1] - '0') * 10 + (text[2] - '0');
  const int minute = (text[4] - '0') * 10 + (text[5] - '0');
  // Minutes need their own limit, or +01:75 would pass as 135. +14:00 is accepted and +14:01 is
  // not; on failure the output is untouched.
  if (minute > 59 || hours * 60 + minute > 14 * 60) return false;
  minutes = text[0] == '-' ? -(hours * 60 + minute) : hours * 60 + minute;
  return true;
}

std::string UtcOffsetText(int minutes) {
  // The sign is split off because division would leave it on both parts: -90 would give -1 and -30
  // instead of UTC-01:30.
  const int size = minutes < 0 ? -minutes : minutes;
  char text[16];
  std::snprintf(text, sizeof text, "UTC%c%02d:%02d", minutes < 0 ? '-' : '+', size / 60, size % 60);
  return text;
}

GaugeFormat DetectGaugeFormat(std::string_view text) {
  TextLines lines{text};
  std::string_view line;
  while (lines.Next(line)) {
    // Comment lines are searched until the first line that is neither comment nor blank, and that
    // line decides. A GRDC file without its comments is still known by its column header.
    if (!line.empty() && line[0] == '#') {
      if (line.find("GRDC") != std::string_view::npos) return GaugeFormat::Grdc;
      continue;
    }
    if (TrimBlanks(line).empty()) continue;
    if (line.rfind("agency_cd\t", 0) == 0) return GaugeFormat::Usgs;
    if (line.rfind("YYYY-MM-DD;", 0) == 0) return GaugeFormat::Grdc;
    return GaugeFormat::Csv;
  }
  return GaugeFormat::Csv;
}

GaugeRecord ParseGaugeRecord(std::string_view text, const std::string& label,
                             const GaugeReadOptions& options, const CivilDate& runStart) {
  const GaugeFormat format =
      options.format == GaugeFormat::Detect ? DetectGaugeFormat(text) : options.format;
  switch (format) {
    case GaugeFormat::Grdc: return ParseGrdcRecord(text, label, options);
    case GaugeFormat::Usgs: return ParseUsgsRecord(text, label, options);
    // Only CSV rows can hold hour numbers, so only this parser needs the run's start.
    default: return ParseCsvRecord(text, label, options, runStart);
  }
}

GaugeRecord ReadGaugeRecord(const std::string& path, const GaugeReadOptions& options,
                            const CivilDate& runStart) {
  std::ifstream in(path, std::ios::binary);
  if (!in) Stop(path + ": the observed series cannot be opened.");
  std::ostringstream text;
  // An empty file sets the fail state of the string stream, not of the input, so it passes the
  // check below and reaches the parser as empty text.
  text << in.rdbuf();
  if (in.bad()) Stop(path + ": the observed series cannot be read.");
  // The temporary string lives until the call returns, and the record keeps its own strings, so no
  // view outlasts the text.
  return ParseGaugeRecord(text.str(), path, options, runStart);
}

}  // namespace runoff
