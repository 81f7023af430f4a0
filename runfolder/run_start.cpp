/*
 * Settles a run's first day and records where it came from; the rain file is consulted only when
 * no day is given.
 */
#include "run_start.h"

#include "rain_blocks.h"

namespace runoff {

std::string InRunFolder(const std::string& runFolder, const std::string& relative) {
  if (runFolder.empty() || runFolder.back() == '/') return runFolder + relative;
  return runFolder + "/" + relative;
}

RunStart FindRunStart(const std::string& runFolder, const std::optional<CivilDate>& given) {
  RunStart start;
  if (given) {
    start.date = *given;
    start.source = StartSource::Option;
  } else if (FirstHeadingDate(RunRainFile(runFolder), start.date)) {
    start.source = StartSource::RainHeading;
  } else {
    // The failed read was handed start.date, so the date is reset here; source still holds
    // Default.
    start.date = CivilDate{};
  }
  return start;
}

}  // namespace runoff
