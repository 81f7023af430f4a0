// NetCDF chunk shapes for the hourly discharge, measured: for each shape, the hourly
// frames of a run (cycled to the asked number of days, so that values compress as a
// real run's do) are written as discharge_export writes them, then one hour's map
// and one cell's whole series are read back, each through a fresh open of the file
// (no chunk cache carried over), at spread-out hours and cells. The series time is
// also given per year (8760 hours): it grows with the number of chunks a series
// crosses, in proportion to the length of the series.
//   bench_export_chunks RUN_FOLDER [days]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <netcdf.h>
#include <string>
#include <vector>

#include "export_run.h"
#include "netcdf_export.h"
#include "result_frames.h"
#include "test_support.h"

using namespace runoff;

namespace {

namespace fs = std::filesystem;

double Since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Figures {
  double writeSeconds, megabytes, mapMs, seriesMs;
};

Figures Measure(const FinishedRun& run, const std::vector<float>& source, std::int64_t sourceFrames,
                const ChunkShape& shape, const std::string& path) {
  const RunParameters& p = run.parameters;
  const std::size_t cells = static_cast<std::size_t>(p.areaRows) * p.areaColumns;
  const std::int64_t hours = FrameCount(run, ResultKind::Hourly);
  NetcdfSettings settings = DefaultNetcdfSettings(run, 1);
  settings.hourlyChunks = shape;
  auto start = std::chrono::steady_clock::now();
  {
    DischargeNetcdf file;
    CreateDischargeNetcdf(file, path, run, settings);
    std::vector<float> block(shape.frames * cells);
    for (std::int64_t first = 0; first < hours;) {
      const std::int64_t count = std::min<std::int64_t>(static_cast<std::int64_t>(shape.frames), hours - first);
      for (std::int64_t k = 0; k < count; ++k) {
        const std::int64_t frame = first + k;
        const std::size_t from = static_cast<std::size_t>(frame % sourceFrames) * cells;
        // Each repeat of the run scaled a little, so that no chunk finds exact copies
        // of earlier values within deflate's window and compresses better than a
        // real series would.
        const float scale = 1.0f + 0.01f * static_cast<float>(frame / sourceFrames);
        for (std::size_t i = 0; i < cells; ++i) {
          const float value = source[from + i];
          block[static_cast<std::size_t>(k) * cells + i] = value == kNoData ? value : value * scale;
        }
      }
      PutResultFrames(file, run, ResultKind::Hourly, first, count, block.data());
      first += count;
    }
    CloseDischargeNetcdf(file);
  }
  Figures figures{};
  figures.writeSeconds = Since(start);
  figures.megabytes = static_cast<double>(fs::file_size(path)) / 1e6;

  const int reads = 12;
  std::vector<float> map(cells), series(static_cast<std::size_t>(hours));
  start = std::chrono::steady_clock::now();
  for (int i = 0; i < reads; ++i) {
    int id = -1, variable = -1;
    nc_open(path.c_str(), NC_NOWRITE, &id);
    nc_inq_varid(id, "discharge", &variable);
    const std::size_t at[3] = {static_cast<std::size_t>((i * 7919) % hours), 0, 0};
    const std::size_t count[3] = {1, static_cast<std::size_t>(p.areaRows), static_cast<std::size_t>(p.areaColumns)};
    nc_get_vara_float(id, variable, at, count, map.data());
    nc_close(id);
  }
  figures.mapMs = Since(start) * 1000 / reads;
  start = std::chrono::steady_clock::now();
  for (int i = 0; i < reads; ++i) {
    int id = -1, variable = -1;
    nc_open(path.c_str(), NC_NOWRITE, &id);
    nc_inq_varid(id, "discharge", &variable);
    const std::size_t at[3] = {0, static_cast<std::size_t>(1 + (i * 37) % (p.areaRows - 2)),
                               static_cast<std::size_t>(1 + (i * 53) % (p.areaColumns - 2))};
    const std::size_t count[3] = {static_cast<std::size_t>(hours), 1, 1};
    nc_get_vara_float(id, variable, at, count, series.data());
    nc_close(id);
  }
  figures.seriesMs = Since(start) * 1000 / reads;
  fs::remove(path);
  return figures;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::printf("usage: bench_export_chunks RUN_FOLDER [days]\n");
    return 1;
  }
  ExportOptions options;
  options.runFolder = argv[1];
  FinishedRun run;
  std::vector<float> source;
  std::int64_t sourceFrames = 0;
  const int status = RunInFolder(".", [&] {
    run = LoadExportRun(options);
    const RunParameters& p = run.parameters;
    sourceFrames = FrameCount(run, ResultKind::Hourly);
    source.resize(static_cast<std::size_t>(sourceFrames) * p.areaRows * p.areaColumns);
    ResultStream stream;
    OpenResultStream(stream, ResultPath(run, ResultKind::Hourly));
    for (std::int64_t k = 0; k < sourceFrames; ++k) {
      ReadResultFrame(stream, p.areaRows, p.areaColumns,
                      source.data() + static_cast<std::size_t>(k) * p.areaRows * p.areaColumns);
    }
    return 0;
  }).status;
  if (status != 0) {
    std::printf("%s is no run folder with results\n", argv[1]);
    return 1;
  }
  run.parameters.durationDays = argc > 2 ? std::atoi(argv[2]) : 30;
  const RunParameters& p = run.parameters;
  const std::int64_t hours = FrameCount(run, ResultKind::Hourly);
  const ChunkShape chosen = ChooseChunks(hours, p.areaRows, p.areaColumns);
  const std::size_t R = static_cast<std::size_t>(p.areaRows), C = static_cast<std::size_t>(p.areaColumns);
  const std::vector<ChunkShape> shapes = {
      chosen,     {1, R, C},     {1, 1, C},      {24, 8, 8},    {24, 32, 32},
      {24, 64, 64}, {8, 32, 32}, {72, 16, 16}, {168, 16, 16}, {168, 8, 8}};
  std::printf("%d x %d cells, %lld hours (the run's frames repeated, each repeat scaled), deflate 1 with shuffle\n",
              p.areaColumns, p.areaRows, static_cast<long long>(hours));
  std::printf("%-16s %8s %9s %9s %11s %14s\n", "chunk (t,y,x)", "write s", "size MB", "map ms",
              "series ms", "series ms/year");
  const std::string path = MakeScratchFolder("bench_chunks") + "/chunks.nc";
  for (const ChunkShape& shape : shapes) {
    const Figures f = Measure(run, source, sourceFrames, shape, path);
    char label[64];
    std::snprintf(label, sizeof label, "%zu,%zu,%zu%s", shape.frames, shape.rows, shape.columns,
                  &shape == &shapes[0] ? " *" : "");
    std::printf("%-16s %8.2f %9.1f %9.2f %11.2f %14.1f\n", label, f.writeSeconds, f.megabytes,
                f.mapMs, f.seriesMs, f.seriesMs * 8760.0 / static_cast<double>(hours));
    std::fflush(stdout);
  }
  RemoveTree(fs::path(path).parent_path());
  return 0;
}
