// The post-processors' start-up and discharge reading: a parameter prefix and a
// discharge result from the fuzzer, walked as both programs walk it (the automatic
// range, the pictures, one cell's series), within small sizes.
#include <filesystem>
#include <string>
#include <vector>

#include "discharge_extract.h"
#include "discharge_image.h"
#include "discharge_reader.h"
#include "fuzz_support.h"
#include "parameter_prefix.h"
#include "stop.h"

using namespace runoff;

namespace {

void Walk(const ParameterPrefix& prefix) {
  DischargeStream discharge;
  if (!OpenDischargeResult(discharge)) return;
  if (prefix.Max_time_counter > kMaximumPictureHours || DischargeResultIsShort(discharge, prefix)) return;
  const DisplayRange range = FindDisplayRange(discharge, prefix);
  CloseDischargeResult(discharge);
  if (!(range.minimumDischarge < range.maximumDischarge)) return;
  if (!OpenDischargeResult(discharge)) return;
  DrawHours(discharge, prefix, range);
  CloseDischargeResult(discharge);
  if (!OpenDischargeResult(discharge)) return;
  WriteSeries(discharge, prefix, CellChoice{prefix.areaColumns, 1});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput input{std::string_view(reinterpret_cast<const char*>(data), size)};
  const std::string run = FuzzFolder() + "/post";
  std::filesystem::create_directories(run + "/output/image");
  WriteFuzzFile(run + "/param-event.dat", std::string(input.Take()));
  WriteFuzzFile(run + "/output/dischargeHourly.bin", std::string(input.rest));

  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(run + "/output");
  {
    SilentConsole console;
    try {
      const ParameterPrefix prefix = ReadParameterPrefix(PrefixEcho::Image);
      // Keep each input quick: at most a few thousand values per walk.
      if (std::int64_t{prefix.areaRows} * prefix.areaColumns * (prefix.Max_time_counter + 1) <= 4096) {
        Walk(prefix);
      }
    } catch (const RunStop&) {
    }
  }
  std::filesystem::current_path(previous);
  return 0;
}
