#include "discharge_export.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <unistd.h>

#include "export_run.h"
#include "geotiff_export.h"
#include "netcdf_export.h"
#include "program_version.h"
#include "peak_discharge.h"
#include "stop.h"
#include "vrt_export.h"

namespace runoff {

namespace {

namespace fs = std::filesystem;

constexpr ResultKind kKinds[] = {ResultKind::Hourly, ResultKind::DailyMean, ResultKind::DailyMax};

std::string OutputFolder(const ExportOptions& options) {
  if (!options.outputFolder.empty()) return options.outputFolder;
  return (fs::path(options.runFolder) / kOutputFolder).string();
}

void CheckWritable(const std::string& folder) {
  if (::access(folder.c_str(), W_OK | X_OK) != 0) {
    Stop(folder + " cannot be written: " + std::strerror(errno) + ".");
  }
}

void PrepareOutputFolder(const std::string& folder) {
  std::error_code error;
  if (fs::is_directory(folder, error)) {
    CheckWritable(folder);
    return;
  }
  if (fs::exists(folder, error)) Stop(folder + " cannot be written: it is no folder.");
  fs::create_directories(folder, error);
  if (error) Stop(folder + " cannot be created: " + error.message() + ".");
}


// The files of an export under their temporary names until Commit renames them all
// into place; whatever is not committed is removed on the way out.
struct StagedFiles {
  std::vector<std::string> finals;
  std::vector<std::string> temporaries;
  bool committed = false;

  StagedFiles(const std::string& folder, const std::vector<std::string>& names) {
    const std::string tag = std::to_string(::getpid());
    for (const std::string& name : names) {
      finals.push_back((fs::path(folder) / name).string());
      std::string temporary = ".";
      temporary.append(name).append(".").append(tag).append(".tmp");
      temporaries.push_back((fs::path(folder) / temporary).string());
    }
  }
  StagedFiles(const StagedFiles&) = delete;
  StagedFiles& operator=(const StagedFiles&) = delete;
  ~StagedFiles() {
    if (committed) return;
    std::error_code ignored;
    for (const std::string& path : temporaries) fs::remove(path, ignored);
  }

  // A final name that only a folder holds would fail the renames half-way; it is
  // refused before any file is replaced.
  void Commit() {
    for (const std::string& path : finals) {
      std::error_code error;
      if (fs::is_directory(path, error)) Stop(path + " cannot be written: a folder has its name.");
    }
    for (std::size_t i = 0; i < finals.size(); ++i) {
      std::error_code error;
      fs::rename(temporaries[i], finals[i], error);
      if (error) Stop(finals[i] + " cannot be written: " + error.message() + ".");
    }
    committed = true;
  }
};

// Copies one result file into its variable, chunkFrames frames at a time; the
// hourly file feeds the peaks on the way.
void StreamResult(const FinishedRun& run, ResultKind kind, std::size_t chunkFrames,
                  DischargeNetcdf& netcdf, PeakGrid* peaks) {
  const std::string path = ResultPath(run, kind);
  ResultStream stream;
  if (!OpenResultStream(stream, path)) Stop(path + " cannot be opened.");
  const RunParameters& p = run.parameters;
  const std::size_t cells =
      static_cast<std::size_t>(p.areaRows) * static_cast<std::size_t>(p.areaColumns);
  std::vector<float> block(chunkFrames * cells);
  const std::int64_t frames = FrameCount(run, kind);
  for (std::int64_t first = 0; first < frames;) {
    const std::int64_t count = std::min<std::int64_t>(static_cast<std::int64_t>(chunkFrames), frames - first);
    for (std::int64_t k = 0; k < count; ++k) {
      if (!ReadResultFrame(stream, p.areaRows, p.areaColumns,
                           block.data() + static_cast<std::size_t>(k) * cells)) {
        Stop(path + " ended early while it was read.");
      }
    }
    if (peaks != nullptr) UpdatePeaks(*peaks, block.data(), count, first + 1);
    PutResultFrames(netcdf, run, kind, first, count, block.data());
    first += count;
  }
}

PeakGrid WriteNetcdf(const FinishedRun& run, const ExportOptions& options, const std::string& path) {
  NetcdfSettings settings = DefaultNetcdfSettings(run, options.deflateLevel);
  settings.source = "runoff_simulation results, exported by " + ProgramVersionLine(kExportProgram.name);
  settings.history = options.commandLine;
  DischargeNetcdf netcdf;
  CreateDischargeNetcdf(netcdf, path, run, settings);
  const RunParameters& p = run.parameters;
  PeakGrid peaks =
      MakePeakGrid(static_cast<std::size_t>(p.areaRows) * static_cast<std::size_t>(p.areaColumns));
  StreamResult(run, ResultKind::Hourly, settings.hourlyChunks.frames, netcdf, &peaks);
  StreamResult(run, ResultKind::DailyMean, settings.dailyChunks.frames, netcdf, nullptr);
  StreamResult(run, ResultKind::DailyMax, settings.dailyChunks.frames, netcdf, nullptr);
  CloseDischargeNetcdf(netcdf);
  return peaks;
}

}  // namespace

std::string VrtFileName(const char* resultFileName) {
  return fs::path(resultFileName).replace_extension(".vrt").string();
}

std::vector<std::string> ExportDischarge(const ExportOptions& options) {
  const FinishedRun run = LoadExportRun(options);
  const std::string folder = OutputFolder(options);
  PrepareOutputFolder(folder);
  std::vector<std::string> names = {kNetcdfFile, kPeakFile, kPeakHourFile};
  for (ResultKind kind : kKinds) names.push_back(VrtFileName(ResultFileName(kind)));
  StagedFiles staged(folder, names);

  const PeakGrid peaks = WriteNetcdf(run, options, staged.temporaries[0]);
  WritePeakGeotiffs(run, peaks, staged.temporaries[1], staged.temporaries[2]);
  for (std::size_t i = 0; i < 3; ++i) {
    const ResultKind kind = kKinds[i];
    WriteResultVrt(run, kind, staged.temporaries[3 + i],
                   PathFromFolder(ResultPath(run, kind), folder));
  }
  staged.Commit();
  return staged.finals;
}

}  // namespace runoff
