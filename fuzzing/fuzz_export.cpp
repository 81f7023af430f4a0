// discharge_export on a run folder whose parameter file, rain heading and hourly
// result come from the fuzzer (the daily files sized to match, or not): every
// folder is exported or refused with a message, never a crash, and a refused export
// leaves nothing under a final name.
#include <filesystem>
#include <string>

#include <cpl_error.h>
#include <gdal_priv.h>

#include "discharge_export.h"
#include "export_command_line.h"
#include "fuzz_support.h"
#include "stop.h"

using namespace runoff;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool started = [] {
    GDALAllRegister();
    CPLSetErrorHandler(CPLQuietErrorHandler);
    return true;
  }();
  (void)started;
  namespace fs = std::filesystem;
  FuzzInput input{std::string_view(reinterpret_cast<const char*>(data), size)};
  const std::string run = FuzzFolder() + "/export";
  fs::remove_all(run);
  fs::create_directories(run + "/output");
  fs::create_directories(run + "/input");
  const std::string parameters(input.Take());
  WriteFuzzFile(run + "/param-event.dat", parameters);
  WriteFuzzFile(run + "/input/rain.dat", std::string(input.Take()));
  const std::string daily(input.Take());
  WriteFuzzFile(run + "/output/dischargeDaily.bin", daily);
  WriteFuzzFile(run + "/output/dischargeHourlyMaxInDay.bin", daily);
  WriteFuzzFile(run + "/output/dischargeHourly.bin", std::string(input.rest));

  ExportOptions options;
  options.runFolder = run;
  SilentConsole console;
  try {
    ExportDischarge(options);
  } catch (const RunStop&) {
    Require(!fs::exists(run + "/output/discharge.nc"), "no partial export under its final name");
  }
  return 0;
}
