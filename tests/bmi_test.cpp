// The model as a BMI component, loaded from librunoff_bmi.so with dlopen exactly as
// a coupling framework loads it, against the result files of the simulator's run.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bmi.hxx"
#include "d8_codes.h"
#include "generated_basin.h"
#include "rain_nc_file.h"
#include "simulation.h"
#include "test_support.h"

namespace runoff {

namespace {

// Runs the simulator once on a generated basin, then drives BMI models made by the loaded library
// over the same input and compares their hourly means with the simulator's frames bit by bit. The
// BmiRun tests share one source folder and one set of frames, made before the first of them and
// removed after the last, so a test that alters its input works on a copy. A model goes through
// create, Initialize, updates and value calls, Finalize and destroy, and calls outside that order
// are expected to throw. Other tests change rain or inflow and check where and when the result
// departs from the frames.
const char* const kOutflow = "channel_water__volume_flow_rate";
const char* const kHourlyMean = "channel_water__time_average_of_volume_flow_rate";
const char* const kMask = "model_grid_cell__simulation_mask";
const char* const kRain = "atmosphere_water__precipitation_leq-volume_flux";
const char* const kSource = "land_surface_water_source__volume_flow_rate";

// The library as NextGen opens it, and its factory functions.
struct BmiLibrary {
  // The handle must outlive every model made through these two pointers, since the models' code
  // lies in the library. dlopen counts its openings, so a second BmiLibrary in the same process
  // shares the loaded image, and each dlclose gives back one count.
  void* handle = nullptr;
  bmi::Bmi* (*create)() = nullptr;
  void (*destroy)(bmi::Bmi*) = nullptr;
  BmiLibrary() {
    // RTLD_NOW resolves every symbol here, so a library with an unresolved one fails at loading
    // and not in the middle of a run. RTLD_LOCAL keeps its symbols out of the lookup for libraries
    // loaded later.
    handle = dlopen(RUNOFF_BMI_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!handle) throw std::runtime_error(dlerror());
    // The names are looked up as plain strings, so the library has to export them unmangled. dlsym
    // returns void*, hence the casts to the function types.
    create = reinterpret_cast<bmi::Bmi* (*)()>(dlsym(handle, "bmi_model_create"));
    destroy = reinterpret_cast<void (*)(bmi::Bmi*)>(dlsym(handle, "bmi_model_destroy"));
  }
  ~BmiLibrary() { dlclose(handle); }
};
// Opened at the first call and closed at process exit, after the models that tests hold as locals
// are gone. If the constructor throws, the static stays unmade and the next call tries again.
BmiLibrary& Library() {
  static BmiLibrary library;
  return library;
}

// A model from the factory, destroyed through it.
struct Model {
  // Each instance pairs one create with one destroy, also when a failed ASSERT leaves the test
  // early. The pointer is handed out raw to helpers such as Values, which do not own it.
  bmi::Bmi* model = Library().create();
  ~Model() { Library().destroy(model); }
  bmi::Bmi* operator->() { return model; }
};

// The tests below write this basin's figures as literals: 14 x 17 = 238 cells, 12 steps of 300 s
// an hour, 48 hours or 172800 s. A change here has to be carried into them. Callers also rely on
// getting the same basin at each call, because the folder on disk was written from an earlier one.
RunFolder SmallBasin() {
  RunFolder folder;
  folder.parameters.areaRows = 14;
  folder.parameters.areaColumns = 17;
  folder.parameters.durationDays = 2;
  folder.parameters.timeStepSeconds = 300;
  folder.parameters.channelAreaThreshold = 8;
  folder.basin = GenerateBasin(14, 17, BasinOptions{3, 21, 2.0, 4});
  folder.stormPeak = 25;
  return folder;
}

// The hourly frames runoff_simulation writes for a copy of source.
std::vector<float> SimulatedHours(const std::string& source) {
  const std::string run = MakeScratchFolder("bmi_oracle");
  // The run happens in a copy so that its output folder never appears in source, which the models
  // are initialized from afterwards.
  CopyTree(source, run);
  SimulationOptions options;
  options.runFolder = run;
  RunSimulation(options, EngineLog{});
  std::vector<float> frames = ReadFloat32File(run + "/output/dischargeHourly.bin");
  RemoveTree(run);
  return frames;
}

// Each simulated cell's value equals the file frame's to the bit; the others are NaN.
void ExpectFrame(const std::vector<float>& values, const std::vector<std::int32_t>& mask,
                 const std::vector<float>& frames, int hour) {
  // Frames lie one after another in the file, so cell k of an hour is at hour * cells + k. With
  // 238 cells, hour 47 starts at 11186 and needs 11424 values in all. A failed ASSERT here leaves
  // only this helper, and the calling test goes on.
  const std::size_t cells = values.size();
  // With an empty mask no value would be compared with the file at all, and the check could pass
  // on NaN alone.
  ASSERT_GT(std::count(mask.begin(), mask.end(), 1), 0);
  ASSERT_LE((std::size_t(hour) + 1) * cells, frames.size());
  // Differences are counted, so a bad hour gives one failure and not one per cell.
  int differing = 0;
  for (std::size_t k = 0; k < cells; ++k) {
    if (mask[k]) {
      // Comparing bytes is stricter than ==, which would take 0.0 and -0.0 as equal.
      differing += std::memcmp(&values[k], &frames[std::size_t(hour) * cells + k], 4) != 0;
    } else {
      differing += !std::isnan(values[k]);
    }
  }
  EXPECT_EQ(differing, 0) << "hour " << hour;
}

template <typename T>
std::vector<T> Values(bmi::Bmi* model, const char* name) {
  // The length comes from the model: 952 bytes of float make 238 values. T must be the variable's
  // own type, because GetValue fills the buffer without knowing its element type.
  std::vector<T> values(std::size_t(model->GetVarNbytes(name)) / sizeof(T));
  model->GetValue(name, values.data());
  return values;
}

class BmiRun : public testing::Test {
 protected:
  // googletest calls this once for the whole suite, so the simulator's run is paid for once. The
  // data is held through static pointers because each test gets its own fixture object.
  static void SetUpTestSuite() {
    source = new std::string(MakeScratchFolder("bmi_source"));
    WriteRunFolder(*source, SmallBasin());
    frames = new std::vector<float>(SimulatedHours(*source));
  }
  static void TearDownTestSuite() {
    RemoveTree(*source);
    delete source;
    delete frames;
  }
  static std::string* source;
  static std::vector<float>* frames;
};
std::string* BmiRun::source = nullptr;
std::vector<float>* BmiRun::frames = nullptr;

TEST_F(BmiRun, StepsHourByHourToTheFilesFramesInAnyGrouping) {
  // Hours at which UpdateUntil stops: every hour, uneven groups, the whole run.
  const std::vector<std::vector<int>> groupings = {
      {}, {1, 2, 5, 6, 24, 25, 47, 48}, {7, 31, 48}, {48}};
  // An empty list stands for stepping with Update alone; the other lists hold the hours passed to
  // UpdateUntil. All of them end at hour 48, which the end time check after the branches needs.
  for (const std::vector<int>& stops : groupings) {
    Model model;
    model->Initialize(*source);
    const std::vector<std::int32_t> mask = Values<std::int32_t>(model.model, kMask);
    const int stepsPerHour = int(3600 / model->GetTimeStep());
    if (stops.empty()) {
      for (int hour = 0; hour < 48; ++hour) {
        for (int step = 0; step < stepsPerHour; ++step) model->Update();
        // Exact equality holds because whole multiples of 300 s are represented exactly in a
        // double.
        EXPECT_EQ(model->GetCurrentTime(), (hour + 1) * 3600.0);
        ExpectFrame(Values<float>(model.model, kHourlyMean), mask, *frames, hour);
      }
    } else {
      for (int hour : stops) {
        model->UpdateUntil(hour * 3600.0);
        // A stop is the end of an hour while frames count from 0: stopping at hour 7 leaves the
        // mean of the seventh hour, frame 6.
        ExpectFrame(Values<float>(model.model, kHourlyMean), mask, *frames, hour - 1);
      }
    }
    EXPECT_EQ(model->GetCurrentTime(), model->GetEndTime());
    model->Finalize();
  }
}

// The library carries its own copy of the run folder's formats: a folder whose rain
// is rain.nc steps to the same frames.
TEST_F(BmiRun, StepsARunFolderWhoseRainIsRainNc) {
  if (!RainNcBuilt()) GTEST_SKIP() << "this build has no netCDF library";
  const std::string folder = MakeScratchFolder("bmi_rain_nc");
  CopyTree(*source, folder);
  // The rewrite changes the folder's input, hence the copy; source must keep its own rain for the
  // other tests.
  ASSERT_TRUE(RewriteRainAsNc(folder, SmallBasin().parameters));
  Model model;
  model->Initialize(folder);
  const std::vector<std::int32_t> mask = Values<std::int32_t>(model.model, kMask);
  model->UpdateUntil(48 * 3600.0);
  // One jump to the end and one comparison, of the last frame, are enough here; the hours between
  // are not looked at.
  ExpectFrame(Values<float>(model.model, kHourlyMean), mask, *frames, 47);
  model->Finalize();
  RemoveTree(folder);
}

TEST_F(BmiRun, TellsTimeAndGridsAsBmiDefinesThem) {
  Model model;
  model->Initialize(*source);
  EXPECT_EQ(model->GetTimeUnits(), "s");
  EXPECT_EQ(model->GetStartTime(), 0.0);
  EXPECT_EQ(model->GetEndTime(), 2 * 86400.0);
  EXPECT_EQ(model->GetTimeStep(), 300.0);
  // Grid 0 is the basin's cells and grid 1 the coarser set of rain points, each with its own shape
  // and origin.
  EXPECT_EQ(model->GetVarGrid(kOutflow), 0);
  EXPECT_EQ(model->GetVarGrid(kRain), 1);
  int shape[2];
  model->GetGridShape(0, shape);
  EXPECT_EQ(shape[0], 14);
  EXPECT_EQ(shape[1], 17);
  EXPECT_EQ(model->GetGridSize(0), 14 * 17);
  EXPECT_EQ(model->GetGridType(1), "uniform_rectilinear");
  double spacing[2], origin[2];
  model->GetGridSpacing(0, spacing);
  EXPECT_DOUBLE_EQ(spacing[0], 1.0 / 120);
  model->GetGridOrigin(0, origin);
  // Default values serve as the expectation because SmallBasin leaves the corner coordinates and
  // the rain grid as they are.
  const ParameterValues p;
  // The origin is the centre of the south-west cell, so it lies half a cell of 1/120 degree inside
  // the area's corner. The rain grid's origin below is the corner value itself, with no half cell
  // added.
  EXPECT_NEAR(origin[0], p.areaSouthWestLatitude + 0.5 / 120, 1e-6);
  EXPECT_NEAR(origin[1], p.areaSouthWestLongitude + 0.5 / 120, 1e-6);
  model->GetGridOrigin(1, origin);
  EXPECT_NEAR(origin[0], p.inputSouthWestLatitude, 1e-12);
  EXPECT_EQ(model->GetVarNbytes(kRain), 4 * p.inputRows * p.inputColumns);
  EXPECT_EQ(model->GetInputVarNames(), (std::vector<std::string>{kRain, kSource}));
  EXPECT_EQ(model->GetVarType(kSource), "double");
  EXPECT_EQ(model->GetVarNbytes(kSource), 8 * 14 * 17);
  EXPECT_EQ(model->GetOutputItemCount(), 3);
  // The values live in the model: the pointer sees the next hour's.
  const float* means = static_cast<const float*>(model->GetValuePtr(kHourlyMean));
  model->UpdateUntil(3 * 3600.0);
  // The pointer was taken before the update and is read after it. Bytes are compared because cells
  // outside the mask hold NaN, which never equals itself.
  EXPECT_EQ(std::memcmp(means, Values<float>(model.model, kHourlyMean).data(), 14 * 17 * 4), 0);
  int indices[2] = {5, 200};
  float two[2];
  model->GetValueAtIndices(kHourlyMean, two, indices, 2);
  EXPECT_EQ(std::memcmp(&two[0], means + 5, 4), 0);
  EXPECT_EQ(std::memcmp(&two[1], means + 200, 4), 0);
  model->Finalize();
}

TEST_F(BmiRun, RainSetAsTheFilesGivesItsBytesAndDoubledRainChangesOnlyLaterHours) {
  Model same, doubled;
  same->Initialize(*source);
  doubled->Initialize(*source);
  const std::vector<std::int32_t> mask = Values<std::int32_t>(same.model, kMask);
  const std::size_t cells = mask.size();
  const int changedHour = 5;
  int laterHoursChanged = 0;
  for (int hour = 0; hour < 48; ++hour) {
    // Rain is read at the start of each hour, before either model steps through it. Setting the
    // same values back must leave every later frame unchanged.
    std::vector<float> rain = Values<float>(same.model, kRain);
    same->SetValue(kRain, rain.data());
    // Only the second model gets the doubled values, and only for this one hour. Frames 0 to 4
    // must therefore still match the file, and differences may begin at frame 5.
    if (hour == changedHour) {
      for (float& value : rain) value *= 2;
      // All but the first point through the indices, the first through the pointer.
      std::vector<int> indices;
      for (int k = 1; k < int(rain.size()); ++k) indices.push_back(k);
      // Both arrays start one in, so indices[0], which is 1, goes with rain[1]. Together with the
      // write through the pointer below, each point is set once.
      doubled->SetValueAtIndices(kRain, indices.data(), int(indices.size()), rain.data() + 1);
      static_cast<float*>(doubled->GetValuePtr(kRain))[0] = rain[0];
    }
    same->UpdateUntil((hour + 1) * 3600.0);
    doubled->UpdateUntil((hour + 1) * 3600.0);
    ExpectFrame(Values<float>(same.model, kHourlyMean), mask, *frames, hour);
    const std::vector<float> changed = Values<float>(doubled.model, kHourlyMean);
    if (hour < changedHour) {
      ExpectFrame(changed, mask, *frames, hour);
    } else {
      for (std::size_t k = 0; k < cells; ++k) {
        // The mask is tested first because NaN != NaN is true and would count every cell that is
        // not simulated. The sum is of cells over all the hours, not of hours.
        laterHoursChanged += mask[k] && changed[k] != (*frames)[std::size_t(hour) * cells + k];
      }
    }
  }
  EXPECT_GT(laterHoursChanged, 0);
  same->Finalize();
  doubled->Finalize();
}

TEST_F(BmiRun, RoutesAnotherModelsRunoffAddedToTheLateralInflow) {
  Model model;
  model->Initialize(*source);
  const std::vector<std::int32_t> mask = Values<std::int32_t>(model.model, kMask);
  const std::size_t cells = mask.size();
  // A zero source is no source: the file's bytes.
  std::vector<double> inflow(cells, 0.0);
  model->SetValue(kSource, inflow.data());
  model->UpdateUntil(10 * 3600.0);
  ExpectFrame(Values<float>(model.model, kHourlyMean), mask, *frames, 9);
  // 5 m3/s into one simulated cell from hour 10 on raise its hourly mean.
  const std::size_t cell = std::size_t(std::find(mask.begin() + 40, mask.end(), 1) - mask.begin());
  int index = int(cell);
  double five = 5.0;
  model->SetValueAtIndices(kSource, &index, 1, &five);
  model->UpdateUntil(14 * 3600.0);
  const std::vector<float> means = Values<float>(model.model, kHourlyMean);
  // At 14 h the latest full hour is frame 13. The margin of 1 m3/s asks for a clear rise, well
  // beyond rounding.
  EXPECT_GT(means[cell], (*frames)[13 * cells + cell] + 1.0f);
  model->Finalize();
}

// The cells downstream of cell (a BMI node index) by the basin's flow directions,
// itself among them.
std::vector<char> Downstream(const BasinRasters& basin, std::size_t cell) {
  std::vector<char> below(std::size_t(basin.rows) * std::size_t(basin.columns), 0);
  // BMI nodes count rows from the south and the rasters from the north, so the row is flipped here
  // and flipped back when marking. Node 119 is row 7 from the south, thus row 6 and column 0 of
  // the raster, and (13 - 6) * 17 + 0 gives 119 again.
  int row = basin.rows - 1 - int(cell) / basin.columns, column = int(cell) % basin.columns;  // row 0 north
  while (true) {
    // The cell is marked before its direction is read, so the start and the last cell of the path
    // are both included. The walk ends at a code outside 1 to 8 or at the grid's edge, and so
    // needs directions that form no loop.
    below[std::size_t(basin.rows - 1 - row) * std::size_t(basin.columns) + std::size_t(column)] = 1;
    const int code = basin.flowDirection[basin.Index(row, column)];
    if (code < 1 || code > 8) break;
    const std::int64_t next = NeighbourIndex(row, column, code, basin.rows, basin.columns);
    if (next < 0) break;
    row = int(next / basin.columns);
    column = int(next % basin.columns);
  }
  return below;
}

TEST_F(BmiRun, WaterAddedToOneCellChangesOnlyTheCellsDownstreamAfterThatHour) {
  const BasinRasters basin = SmallBasin().basin;
  Model model;
  model->Initialize(*source);
  const std::vector<std::int32_t> mask = Values<std::int32_t>(model.model, kMask);
  const std::size_t cells = mask.size();
  // A cell that runs, with runs below it: the first of the middle row.
  std::size_t cell = std::size_t(7 * 17);
  while (!mask[cell]) ++cell;
  const std::vector<char> below = Downstream(basin, cell);
  int belowRunning = 0;
  // Both operands are reduced to true or false by &&, so each cell adds 0 or 1.
  for (std::size_t k = 0; k < cells; ++k) belowRunning += below[k] && mask[k];
  // The path includes the cell itself, so two means at least one other simulated cell that the
  // added water has to reach.
  ASSERT_GE(belowRunning, 2);
  model->UpdateUntil(10 * 3600.0);
  std::vector<double> inflow(cells, 0.0);
  // The whole array is set, with zeros elsewhere, so no other cell receives water from outside.
  inflow[cell] = 2.0;
  model->SetValue(kSource, inflow.data());
  int changedBelow = 0, changedElsewhere = 0;
  for (int hour = 10; hour < 48; ++hour) {
    model->UpdateUntil((hour + 1) * 3600.0);
    const std::vector<float> means = Values<float>(model.model, kHourlyMean);
    for (std::size_t k = 0; k < cells; ++k) {
      if (!mask[k]) continue;
      // Cells off the path must match to the bit, so even a rounding difference would count as a
      // change there.
      const bool changed = std::memcmp(&means[k], &(*frames)[std::size_t(hour) * cells + k], 4) != 0;
      (below[k] ? changedBelow : changedElsewhere) += changed;
    }
  }
  EXPECT_EQ(changedElsewhere, 0);
  // The count runs over 38 hours and all the cells of the path, so this bound asks for one change
  // per cell on average, not for one in each.
  EXPECT_GE(changedBelow, belowRunning);
  model->Finalize();
}

#ifdef RUNOFF_HAVE_NETCDF
TEST_F(BmiRun, StartsWarmFromAStateFileAsTheSimulatorDoes) {
  // The state at the end of a spin-up, then the run from it by both.
  const std::string spinUp = MakeScratchFolder("bmi_spin_up");
  CopyTree(*source, spinUp);
  SimulationOptions options;
  options.runFolder = spinUp;
  options.state.saveAtEnd = true;
  RunSimulation(options, EngineLog{});
  std::string state;
  for (const auto& entry : std::filesystem::directory_iterator(spinUp + "/output")) {
    // rfind with position 0 tests only the start of the name, so it is a prefix check.
    if (entry.path().filename().string().rfind("state_", 0) == 0) state = entry.path().string();
  }
  ASSERT_FALSE(state.empty());
  const std::string warm = MakeScratchFolder("bmi_warm");
  CopyTree(*source, warm);
  // Starting from fresh options drops saveAtEnd, which would otherwise carry over into the warm
  // run.
  options = SimulationOptions{};
  options.runFolder = warm;
  options.state.warmStart = state;
  RunSimulation(options, EngineLog{});
  const std::vector<float> warmFrames = ReadFloat32File(warm + "/output/dischargeHourly.bin");
  // The test never changes its working directory, so the dot has to be taken as the folder that
  // holds bmi.yml.
  WriteTextFile(warm + "/bmi.yml", "run_folder: .\nwarm_start: " + state + "\n");
  Model model;
  model->Initialize(warm + "/bmi.yml");
  const std::vector<std::int32_t> mask = Values<std::int32_t>(model.model, kMask);
  for (int hour = 0; hour < 48; ++hour) {
    model->UpdateUntil((hour + 1) * 3600.0);
    ExpectFrame(Values<float>(model.model, kHourlyMean), mask, warmFrames, hour);
  }
  model->Finalize();
  EXPECT_NE(warmFrames, *frames);
  RemoveTree(spinUp);
  RemoveTree(warm);
}
#endif

TEST(BmiHost, RunsTheExampleAsNextGenDoes) {
  const std::string run = MakeScratchFolder("bmi_example");
  CopyTree(RUNOFF_EXAMPLE_DIR, run);
  const std::vector<float> frames = SimulatedHours(run);
  const std::string config = run + "/bmi.yml";
  WriteTextFile(config, "# the example basin\nrun_folder: .\nthreads: 2\n");
  // This test opens the library itself instead of using Library(), and handles the model by hand.
  // The model has to be destroyed before this object goes out of scope and closes its handle.
  BmiLibrary library;
  bmi::Bmi* model = library.create();
  model->Initialize(config);
  const std::vector<std::int32_t> mask = Values<std::int32_t>(model, kMask);
  // The length is asked of the model because the example's duration is not set in this test.
  const int hours = int(model->GetEndTime() / 3600);
  for (int hour = 0; hour < hours; ++hour) {
    model->UpdateUntil((hour + 1) * 3600.0);
    ExpectFrame(Values<float>(model, kHourlyMean), mask, frames, hour);
  }
  // The outflow at the end of the last hour: every simulated cell has one.
  const std::vector<float> outflow = Values<float>(model, kOutflow);
  for (std::size_t k = 0; k < mask.size(); ++k) EXPECT_EQ(std::isnan(outflow[k]), !mask[k]);
  model->Finalize();
  library.destroy(model);
  RemoveTree(run);
}

// The message of what body throws; empty when it throws nothing or not a runtime_error.
std::string Thrown(const std::function<void()>& body) {
  try {
    body();
  } catch (const std::runtime_error& error) {
    return error.what();
  } catch (...) {
    // A fixed text keeps another kind of exception apart from no exception, and it matches none of
    // the expected messages.
    return "(not a runtime_error)";
  }
  return "";
}

TEST_F(BmiRun, RefusesWithAMessageWhatIsNotSoAndIgnoresUnknownNamesSet) {
  Model model;
  float buffer[512] = {};
  int shape[2];
  double coordinates[512];
  int indices[1] = {0};
  // The lambdas capture by reference and run only in the loop below, while the model has not been
  // initialized. They all use the same object, so a refused call must not change its state.
  const std::vector<std::pair<const char*, std::function<void()>>> uninitialized = {
      {"Update", [&] { model->Update(); }},
      {"UpdateUntil", [&] { model->UpdateUntil(3600); }},
      {"Finalize", [&] { model->Finalize(); }},
      {"GetComponentName", [&] { model->GetComponentName(); }},
      {"GetInputItemCount", [&] { model->GetInputItemCount(); }},
      {"GetOutputVarNames", [&] { model->GetOutputVarNames(); }},
      {"GetVarGrid", [&] { model->GetVarGrid(kOutflow); }},
      {"GetVarNbytes", [&] { model->GetVarNbytes(kOutflow); }},
      {"GetCurrentTime", [&] { model->GetCurrentTime(); }},
      {"GetTimeStep", [&] { model->GetTimeStep(); }},
      {"GetValue", [&] { model->GetValue(kOutflow, buffer); }},
      {"GetValuePtr", [&] { model->GetValuePtr(kOutflow); }},
      {"GetValueAtIndices", [&] { model->GetValueAtIndices(kOutflow, buffer, indices, 1); }},
      {"SetValue", [&] { model->SetValue(kRain, buffer); }},
      {"SetValueAtIndices", [&] { model->SetValueAtIndices(kRain, indices, 1, buffer); }},
      {"GetGridRank", [&] { model->GetGridRank(0); }},
      {"GetGridShape", [&] { model->GetGridShape(0, shape); }},
      {"GetGridX", [&] { model->GetGridX(0, coordinates); }},
      {"GetGridNodeCount", [&] { model->GetGridNodeCount(0); }},
      {"GetGridFaceNodes", [&] { model->GetGridFaceNodes(0, shape); }},
  };
  for (const auto& [function, call] : uninitialized) {
    EXPECT_EQ(Thrown(call), std::string(function) + ": the model is not initialized");
  }
  model->Initialize(*source);
  // From here the model is initialized. The limits are tried just beyond their edge: index 238
  // where 237 is the last, and half a second past 172800. That time is not the end of a step
  // either, so its message also shows that the end time is checked before the step.
  const std::vector<std::pair<std::string, std::function<void()>>> faults = {
      {"GetValue: no variable named \"rain\"", [&] { model->GetValue("rain", buffer); }},
      {"GetVarUnits: no variable named \"\"", [&] { model->GetVarUnits(""); }},
      {"GetValueAtIndices: index 238 is outside the 238 values of " + std::string(kOutflow),
       [&] {
         int beyond[1] = {238};
         model->GetValueAtIndices(kOutflow, buffer, beyond, 1);
       }},
      {"SetValue: " + std::string(kOutflow) + " is an output variable", [&] { model->SetValue(kOutflow, buffer); }},
      {"GetGridShape: no grid 2 (the grids are 0 and 1)", [&] { model->GetGridShape(2, shape); }},
      {"GetGridEdgeCount: grid 0 is uniform_rectilinear, not unstructured", [&] { model->GetGridEdgeCount(0); }},
      {"UpdateUntil: time 100 s is not the end of a time step", [&] { model->UpdateUntil(100); }},
      {"UpdateUntil: time 172800.5 s is after the end time 172800 s", [&] { model->UpdateUntil(172800.5); }},
      {"Initialize: the model is initialized already (Finalize first)", [&] { model->Initialize(*source); }},
  };
  for (const auto& [message, call] : faults) EXPECT_EQ(Thrown(call), message);
  // Setting an unknown name passes silently, whereas reading one throws.
  EXPECT_EQ(Thrown([&] { model->SetValue("land_surface_air__temperature", buffer); }), "");
  // Reaching 7200 s also shows that the refused calls above left the model able to run. 3600 s is
  // the end of a step, so the next call can be refused only for going back.
  model->UpdateUntil(7200);
  EXPECT_EQ(Thrown([&] { model->UpdateUntil(3600); }), "UpdateUntil: time 3600 s is before the current time 7200 s");
  // Without this the Initialize calls below would be refused as repeated before their
  // configuration was looked at. Each of them fails and must leave the model uninitialized, or the
  // next would get that message as well.
  model->Finalize();

  // Faults of the configuration and of the run folder come with their cause.
  const std::string folder = MakeScratchFolder("bmi_configs");
  WriteTextFile(folder + "/unknown.yml", "run_folder: " + *source + "\ncolour: blue\n");
  WriteTextFile(folder + "/scheme.yml", "run_folder: " + *source + "\nscheme: conservative\n");
  WriteTextFile(folder + "/nofolder.yml", "threads: 2\n");
  EXPECT_EQ(Thrown([&] { model->Initialize(folder + "/unknown.yml"); }),
            "Initialize: " + folder + "/unknown.yml line 2: unknown key \"colour\"");
  EXPECT_EQ(Thrown([&] { model->Initialize(folder + "/scheme.yml"); }),
            "Initialize: " + folder + "/scheme.yml line 2: scheme is not available through the BMI in this build");
  EXPECT_EQ(Thrown([&] { model->Initialize(folder + "/nofolder.yml"); }),
            "Initialize: " + folder + "/nofolder.yml names no run_folder");
  // The folder holds configuration files but no run. Only the "Initialize: " part is checked, and
  // the cause that follows is left open.
  EXPECT_NE(Thrown([&] { model->Initialize(folder); }).find("Initialize: "), std::string::npos);
  RemoveTree(folder);
}

}  // namespace

}  // namespace runoff
