/*
 * Turns a finished run into one set of export files and later checks such a file against the run.
 * ExportDischarge loads the run and stamps its identity, then writes through temporary paths: the
 * NetCDF first, because streaming the hourly results also yields the peaks that the GeoTIFFs need,
 * then the VRTs. The commit and the set's record come last. CheckExportOfRun reads the stamp back
 * and compares it with one computed afresh from the results.
 */
#include "discharge_export.h"

#include <algorithm>
#include <filesystem>

#include <gdal.h>

#include "export_run.h"
#include "gdal_errors.h"
#include "output_set.h"
#include "run_identity.h"
#include "geotiff_export.h"
#include "netcdf_export.h"
#include "program_version.h"
#include "peak_discharge.h"
#include "staged_files.h"
#include "stop.h"
#include "vrt_export.h"

namespace runoff {

namespace {

namespace fs = std::filesystem;

// The VRT names and their temporaries are both taken in this order, so entry i belongs to slot 3 +
// i of the staged files.
constexpr ResultKind kKinds[] = {ResultKind::Hourly, ResultKind::DailyMean, ResultKind::DailyMax};

std::string OutputFolder(const ExportOptions& options) {
  if (!options.outputFolder.empty()) return options.outputFolder;
  return (fs::path(options.runFolder) / kOutputFolder).string();
}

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
  // Allocated once for a full chunk; a shorter last chunk fills only its front, and count tells
  // the receivers how many frames are valid.
  std::vector<float> block(chunkFrames * cells);
  const std::int64_t frames = FrameCount(run, kind);
  for (std::int64_t first = 0; first < frames;) {
    // With 100 frames and chunks of 24, count is 24 four times and then 4.
    const std::int64_t count = std::min<std::int64_t>(static_cast<std::int64_t>(chunkFrames), frames - first);
    for (std::int64_t k = 0; k < count; ++k) {
      if (!ReadResultFrame(stream, p.areaRows, p.areaColumns,
                           block.data() + static_cast<std::size_t>(k) * cells)) {
        Stop(path + " ended early while it was read.");
      }
    }
    // Peak hours count from 1 while frame positions count from 0: the chunk starting at frame 24
    // is passed here as hour 25.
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
  FinishedRun run = LoadExportRun(options);
  // Must precede the writers and the set's record, which all take the identity from run.
  run.identity = ResultsIdentity(run);
  const std::string folder = OutputFolder(options);
  PrepareOutputFolder(folder);
  // The order is a contract: the temporaries are picked by index below, and the returned paths
  // follow it.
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
  // Recorded only after the commit, so a failed export does not list files that never reached
  // their final names.
  RecordOutputSet(folder, kExportProgram.name, OutputSet{run.identity, "", names}, SetReplacement::Earlier);
  return staged.finals;
}

std::string RecordedRunIdentity(const std::string& path) {
  const QuietGdal quiet;
  GDALDatasetH dataset = GDALOpen(path.c_str(), GA_ReadOnly);
  if (dataset == nullptr) Stop(path + " cannot be opened.");
  const char* item = GDALGetMetadataItem(dataset, "RUN_IDENTITY", nullptr);
  // GDAL's netCDF driver prefixes global attributes with NC_GLOBAL#, so the plain item finds VRTs
  // and GeoTIFFs and this one finds the NetCDF.
  if (item == nullptr) item = GDALGetMetadataItem(dataset, "NC_GLOBAL#run_identity", nullptr);
  // Copied before the close, since GDAL owns the item's text and it goes with the dataset.
  const std::string identity = item == nullptr ? "" : item;
  GDALClose(dataset);
  return identity;
}

void CheckExportOfRun(const std::string& path, const FinishedRun& run) {
  const std::string recorded = RecordedRunIdentity(path);
  if (recorded.empty()) Stop(path + " records no run; export the run again.");
  if (recorded != ResultsIdentity(run)) {
    Stop(path + " was written from another run of " + run.runFolder +
         " (its results have changed since); export the run again.");
  }
}

}  // namespace runoff
