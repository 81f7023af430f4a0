/*
 * Opens a rain file with the netCDF reader or else with GDAL, gives steps without intervals a
 * length taken from several files' stamps at once, and reads one step's window into unpacked
 * values. CheckBandTimesAgainstStart passes over sources that have no intervals yet, so
 * ResolveRainIntervals belongs before it where stamps still need them. ReadRainWindow keeps its
 * last file open in the cursor, so changing files from step to step costs a reopening each time.
 */
#include "rain_source.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <netcdf.h>

#include "rain_source_readers.h"
#include "stop.h"

namespace runoff {

RainFileHandle::~RainFileHandle() {
  if (ncid >= 0) nc_close(ncid);
  if (dataset != nullptr) CloseGdalFile(dataset);
}

RainSource OpenRainSource(const std::string& path, const RainSourceOptions& options) {
  std::optional<RainSource> source = OpenNetCdfRainSource(path, options);
  // An empty optional hands the file on to GDAL, whose reader returns a source outright, so the
  // dereference below always finds a value.
  if (!source) source = OpenGdalRainSource(path, options);
  return std::move(*source);
}

void ResolveRainIntervals(std::vector<RainSource>& sources) {
  std::vector<UtcSeconds> stamps;
  std::string names;
  for (const RainSource& source : sources) {
    if (!source.intervals.empty()) continue;
    stamps.insert(stamps.end(), source.stamps.begin(), source.stamps.end());
    if (!names.empty()) names += ", ";
    names += source.path;
  }
  // Sources that already have intervals add no stamps; with none left, IntervalsOfStamps would
  // stop for want of a distance.
  if (stamps.empty()) return;
  std::sort(stamps.begin(), stamps.end());
  // The step length comes from all stamps together; each stamp then gets its own.
  const std::vector<TimeInterval> all = IntervalsOfStamps(stamps, names);
  // Only the length is kept: these intervals were made without the sources' own stampMark, which
  // the loop below applies.
  const UtcSeconds step = all.front().end - all.front().start;
  for (RainSource& source : sources) {
    if (!source.intervals.empty()) continue;
    for (UtcSeconds stamp : source.stamps) {
      source.intervals.push_back(IntervalOfStamp(stamp, step, source.stampMark));
    }
  }
}

void CheckBandTimesAgainstStart(const std::vector<RainSource>& sources, const CivilDate& start) {
  const RainSource* earliest = nullptr;
  for (const RainSource& source : sources) {
    if (!source.bandTimes || source.intervals.empty()) continue;
    if (earliest == nullptr || source.intervals.front().start < earliest->intervals.front().start) {
      earliest = &source;
    }
  }
  if (earliest == nullptr) return;
  const TimeInterval first = earliest->intervals.front();
  const UtcSeconds asked = DayStartOf(start);
  if (first.start != asked) {
    Stop(earliest->path + ": its bands carry their valid times, band 1 " +
         FormatUtcRange(first.start, first.end) + ", which disagree with --start " +
         FormatDate(start) + " (band 1 from " + FormatUtc(asked) + " UTC); leave --start out to "
         "read the stack at its times");
  }
}

void ReadRainWindow(RainFileCursor& cursor, const RainSource& source, int step,
                    const RainWindow& window, std::vector<double>& values) {
  const std::string& name = source.reader == RainReader::NetCdf ? source.path : source.gdalName;
  if (!cursor.file || cursor.file->path != name) {
    // The old file is released before the next is opened, and the cursor takes the new handle only
    // once the open call has returned.
    cursor.file.reset();
    auto file = std::make_shared<RainFileHandle>();
    if (source.reader == RainReader::NetCdf) {
      OpenNetCdfFile(*file, source.path);
    } else {
      OpenGdalFile(*file, source.gdalName, source.path);
    }
    cursor.file = std::move(file);
  }
  if (source.reader == RainReader::NetCdf) {
    ReadNetCdfWindow(*cursor.file, source, step, window, values);
  } else {
    ReadGdalWindow(*cursor.file, source, step, window, values);
  }
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (double& value : values) {
    bool missing = std::isnan(value);
    // Markers are compared with the raw value, before scale and offset change it.
    for (double marker : source.missingRaw) missing = missing || value == marker;
    bool zero = false;
    for (double marker : source.zeroRaw) zero = zero || value == marker;
    // Missing wins over zero, and a zero marker skips the offset: with scale 0.5 and offset 1, raw
    // 4 becomes 3 but a zero marker becomes 0.
    value = missing ? nan : zero ? 0.0 : value * source.scale + source.offset;
  }
}

}  // namespace runoff
