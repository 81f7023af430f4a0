#include "gauge_record.h"

#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "gauge_record_text.h"
#include "stop.h"

namespace runoff {

GaugeFormat ParseGaugeFormat(const std::string& name) {
  if (name == "grdc") return GaugeFormat::Grdc;
  if (name == "usgs") return GaugeFormat::Usgs;
  if (name == "csv") return GaugeFormat::Csv;
  Stop("--observed-format: '" + name + "' is none of grdc, usgs, csv.");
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

int ParseUtcOffset(const std::string& text) {
  int hours = 0, minutes = 0;
  const bool shaped = text.size() == 6 && (text[0] == '+' || text[0] == '-') && text[3] == ':' &&
                      std::isdigit(static_cast<unsigned char>(text[1])) &&
                      std::isdigit(static_cast<unsigned char>(text[2])) &&
                      std::isdigit(static_cast<unsigned char>(text[4])) &&
                      std::isdigit(static_cast<unsigned char>(text[5]));
  if (shaped) {
    hours = (text[1] - '0') * 10 + (text[2] - '0');
    minutes = (text[4] - '0') * 10 + (text[5] - '0');
  }
  if (!shaped || minutes > 59 || hours * 60 + minutes > 14 * 60) {
    Stop("--observed-utc-offset: '" + text + "' is no offset +HH:MM or -HH:MM of at most 14 hours.");
  }
  const int offset = hours * 60 + minutes;
  return text[0] == '-' ? -offset : offset;
}

std::string UtcOffsetText(int minutes) {
  const int size = minutes < 0 ? -minutes : minutes;
  char text[16];
  std::snprintf(text, sizeof text, "UTC%c%02d:%02d", minutes < 0 ? '-' : '+', size / 60, size % 60);
  return text;
}

GaugeFormat DetectGaugeFormat(std::string_view text) {
  TextLines lines{text};
  std::string_view line;
  while (lines.Next(line)) {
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
    default: return ParseCsvRecord(text, label, options, runStart);
  }
}

GaugeRecord ReadGaugeRecord(const std::string& path, const GaugeReadOptions& options,
                            const CivilDate& runStart) {
  std::ifstream in(path, std::ios::binary);
  if (!in) Stop(path + ": the observed series cannot be opened.");
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) Stop(path + ": the observed series cannot be read.");
  return ParseGaugeRecord(text.str(), path, options, runStart);
}

}  // namespace runoff
