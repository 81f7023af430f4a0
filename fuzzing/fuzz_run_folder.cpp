// A whole simulator run on a small study area whose four rasters hold the fuzzer's
// bytes (elevations and accumulations of any bit pattern, river numbers of any
// value, direction codes mostly valid), with a river list and a parameter file of
// its choosing within small sizes: setup, network, time loop and result files must
// hold for every raster content.
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "parameter_file.h"
#include "simulation.h"
#include "stop.h"

using namespace runoff;

namespace {

std::string Raster(FuzzInput& input, int cells, bool directions) {
  std::string bytes;
  for (int k = 0; k < cells; ++k) {
    if (directions && input.Small(7) != 0) {
      const std::int32_t code = input.Small(9);  // 0 to 8, now and then anything
      bytes.append(reinterpret_cast<const char*>(&code), 4);
      continue;
    }
    char value[4] = {};
    for (char& byte : value) byte = static_cast<char>(input.Small(255));
    bytes.append(value, 4);
  }
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput input{std::string_view(reinterpret_cast<const char*>(data), size)};
  RunParameters p;
  p.areaRows = 3 + input.Small(5);
  p.areaColumns = 3 + input.Small(5);
  p.areaSouthWestLongitude = 135.0f;
  p.areaSouthWestLatitude = 35.0f;
  p.inputRows = 1 + input.Small(2);
  p.inputColumns = 1 + input.Small(2);
  p.inputCellSizeX = p.inputCellSizeY = 0.02;
  p.inputSouthWestLongitude = 135.01;
  p.inputSouthWestLatitude = 35.01;
  p.durationDays = input.Small(1);
  p.timeStepSeconds = 600 * (1 + input.Small(5));
  p.spaceStep = 1 + input.Small(3);
  p.differenceWeight = input.Small(4) / 4.0;
  p.slopeManning = 0.4;
  p.hydraulicConductivity = 0.01;
  p.soilDepth = input.Small(2) * 0.5;
  p.capillaryDepth = 0.15;
  p.conductivityExponent = 1 + input.Small(4);
  p.channelManning = 0.04;
  p.channelAreaThreshold = input.Small(10);
  p.initialRunoffHeight = input.Small(3);

  const int cells = p.areaRows * p.areaColumns;
  const std::string run = FuzzFolder() + "/run";
  std::filesystem::create_directories(run + "/topoData");
  std::filesystem::create_directories(run + "/input");
  std::filesystem::create_directories(run + "/output");
  WriteFuzzFile(run + "/param-event.dat", FormatParameterFile(p));
  WriteFuzzFile(run + "/topoData/modDem.bin", Raster(input, cells, false));
  WriteFuzzFile(run + "/topoData/flowDir.bin", Raster(input, cells, true));
  WriteFuzzFile(run + "/topoData/flowAcc.bin", Raster(input, cells, false));
  WriteFuzzFile(run + "/topoData/riverNum.bin", Raster(input, cells, false));
  WriteFuzzFile(run + "/topoData/riverNumList.dat", std::string(input.Take()));
  WriteFuzzFile(run + "/input/rain.dat", std::string(input.rest));

  // The engine tells nothing without a log, and runs in the folder it is given.
  SimulationOptions options{1, false, nullptr};
  options.runFolder = run;
  try {
    RunSimulation(options, EngineLog{});
  } catch (const RunStop&) {
  }
  return 0;
}
