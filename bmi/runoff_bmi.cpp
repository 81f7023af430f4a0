/*
 * Puts BMI calls over the hour-by-hour stepper of the engine. Initialize loads a run folder, opens
 * its rain file and reads the first hour's rain. Each step after that moves a clock, and the hour
 * is simulated when its last step is reached, with the rain and the source as they stand at that
 * moment. The state of a model sits in one Run, which exists from Initialize to Finalize, so the
 * calls first check that it is there. Callers see arrays in node order, row 0 the south, while the
 * engine counts cells by position; the plan's result slots translate between the two.
 */
#include "runoff_bmi.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "bmi_config.h"
#include "engine.h"
#include "hour_stepper.h"
#include "model_geometry.h"
#include "state_run.h"

namespace runoff {

namespace {

constexpr const char* kComponentName = "runoff_tools kinematic wave routing";

// The variables: grid 0 is the study area, grid 1 the rain points' grid.
enum VariableId { kOutflow, kHourlyMean, kSimulatedMask, kPrecipitation, kLateralSource, kVariableCount };

// type and itemSize must agree with the vector in Run that holds the variable, because values are
// copied as raw bytes, itemSize for each node of the grid.
struct Variable {
  const char* name;
  int grid;
  const char* type;
  int itemSize;
  const char* units;
  bool input;
};

// The rows stand in the order of VariableId: a variable's id is its distance from the start of
// this table, and Values switches on that id. A row moved without its enumerator would hand out
// another variable's array, perhaps with another item size.
const Variable kVariables[kVariableCount] = {
    {"channel_water__volume_flow_rate", 0, "float", 4, "m3 s-1", false},
    {"channel_water__time_average_of_volume_flow_rate", 0, "float", 4, "m3 s-1", false},
    {"model_grid_cell__simulation_mask", 0, "int", 4, "1", false},
    {"atmosphere_water__precipitation_leq-volume_flux", 1, "float", 4, "mm h-1", true},
    {"land_surface_water_source__volume_flow_rate", 0, "double", 8, "m3 s-1", true},
};

// Being noreturn, it lets functions with a result end in a call of it without a return statement.
[[noreturn]] void Fail(const char* function, const std::string& cause) {
  throw std::runtime_error(std::string(function) + ": " + cause);
}

// The message of a stop without its line ends.
std::string StopMessage(const RunStop& stop) {
  // The line ends at the back go first, so that those left inside become blanks: "a\nb\n" gives "a
  // b" with no blank at its end.
  std::string text = stop.text;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  for (char& c : text) {
    if (c == '\n') c = ' ';
  }
  return text;
}

// What an initialized model holds.
struct Run {
  // The stepper refers to the basin and to startInflow, so both are declared before it. Members
  // are destroyed in reverse order, and the loop's thread thus ends while they still exist.
  Basin basin;
  std::vector<double> startInflow;  // a warm start's, by position
  std::shared_ptr<HourStepper> stepper;
  RainBlockReader fileRain;
  int rows = 0, columns = 0;              // grid 0
  int rainRows = 0, rainColumns = 0;      // grid 1
  int stepsPerHour = 0, stepSeconds = 0;
  // The clock: hoursDone hours simulated, plus stepInHour steps counted but not yet simulated.
  // stepInHour runs from 0 to stepsPerHour - 1.
  int hoursDone = 0, stepInHour = 0;
  // The variables in BMI's node order (row 0 the south, each row west to east).
  std::vector<float> outflow, hourlyMean;
  // 1 where a node has a result slot in the plan, 0 elsewhere.
  std::vector<std::int32_t> mask;
  std::vector<float> rain;  // the hour the model runs next: the file's, or as set
  std::vector<double> source;  // added to each cell's lateral inflow until set again
  // An hour as the file reader gives it, row 0 the north; ReadFileHour turns the rows round into
  // rain.
  std::vector<float> rainBlock;
};

class RunoffBmi : public bmi::Bmi {
 public:
  // Destroyed without Finalize: the loop's thread still ends here, even where a
  // SharedValues holds the values on.
  ~RunoffBmi() override {
    if (run_) run_->stepper.reset();
  }

  void Initialize(std::string config_file) override {
    if (run_) Fail("Initialize", "the model is initialized already (Finalize first)");
    const BmiConfig config = ReadBmiConfig(config_file);
    // Built aside and moved into run_ as the last act, so an Initialize that throws leaves the
    // model uninitialized and can be called again.
    auto made = std::make_shared<Run>();
    Run& r = *made;
    try {
      LoadOptions load;
      load.tellDuration = false;
      LoadBasin(r.basin, config.runFolder, load, EngineLog{});
      const RunParameters& p = r.basin.parameters;
      // The run's rain file: input/rain.dat, or input/rain.nc when only that one is there.
      const char* rainName = RunRainFileName(r.basin.folder.root);
      const std::string rainPath = InBasin(r.basin.folder, rainName);
      CheckRainFile(r.basin.rainPoints, p.durationDays, {rainPath, ShownInBasin(rainName)}, EngineLog{});
      if (!config.warmStart.empty()) {
        r.startInflow = WarmStartPlan(config.warmStart, r.basin.plan, p, rainPath, EngineLog{});
      }
      r.fileRain = OpenRainFileBlocks(rainPath, r.basin.rainPoints.rows, r.basin.rainPoints.columns);
    } catch (const RunStop& stop) {
      // A RunStop gets the function's name in front and loses its line ends; an exception of
      // another type leaves Initialize as it is.
      Fail("Initialize", StopMessage(stop));
    }
    const RunParameters& p = r.basin.parameters;
    // Step counts whole steps up to stepsPerHour and UpdateUntil checks against it, so at least
    // one step must fit into an hour.
    if (p.stepsPerHour < 1) Fail("Initialize", "the time step is longer than an hour");
    r.rows = p.areaRows;
    r.columns = p.areaColumns;
    r.rainRows = r.basin.rainPoints.rows;
    r.rainColumns = r.basin.rainPoints.columns;
    r.stepsPerHour = p.stepsPerHour;
    r.stepSeconds = p.timeStepSeconds;
    const std::size_t cells = std::size_t(r.rows) * std::size_t(r.columns);
    // NaN marks the nodes that are not simulated. Step writes to nodes with a slot and passes over
    // the others, so the mark stays for the whole run.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    r.outflow.assign(cells, nan);
    r.hourlyMean.assign(cells, nan);
    r.mask.assign(cells, 0);
    const std::vector<std::int32_t>& slots = r.basin.plan.resultSlots;
    // k is the node and slots[k] its position in the engine's results, negative where there is
    // none. Simulated nodes show 0 until the first hour has run, after a warm start too.
    for (std::size_t k = 0; k < cells && k < slots.size(); ++k) {
      if (slots[k] >= 0) {
        r.mask[k] = 1;
        r.outflow[k] = 0.0f;
        r.hourlyMean[k] = 0.0f;
      }
    }
    r.source.assign(cells, 0.0);
    r.rain.assign(std::size_t(r.rainRows) * std::size_t(r.rainColumns), 0.0f);
    r.rainBlock.resize(r.rain.size());
    // Read already here, so that a caller who sets no rain runs the first hour with the file's,
    // and one who asks for the variable before the first Update sees it. A run of 0 days has no
    // hour to read.
    if (p.durationDays > 0) ReadFileHour(r, "Initialize");
    // The stepper keeps the raw pointer to the warm start, so startInflow must not be resized from
    // here on. Null stands for no warm start.
    r.stepper = std::make_shared<HourStepper>(r.basin, config.threads,
                                              r.startInflow.empty() ? nullptr : r.startInflow.data());
    run_ = std::move(made);
  }

  void Update() override {
    Run& r = Initialized("Update");
    // Steps inside an hour leave hoursDone as it is, so this holds once the last hour has been
    // simulated.
    if (r.hoursDone >= r.stepper->Hours()) Fail("Update", "the run is at its end time");
    Step(r, "Update");
  }

  void UpdateUntil(double time) override {
    Run& r = Initialized("UpdateUntil");
    const double now = CurrentTime(r);
    // Written as a negation so that NaN, for which every comparison is false, is refused as well.
    // A time equal to the current one passes and runs no step.
    if (!(time >= now)) Fail("UpdateUntil", "time " + Seconds(time) + " is before the current time " + Seconds(now));
    if (time > EndTime(r)) Fail("UpdateUntil", "time " + Seconds(time) + " is after the end time " + Seconds(EndTime(r)));
    // With steps of 600 s, six to the hour, 7800 s gives hour 2, offset 600 and step 1. 7900 s
    // gives 700 / 600, no whole number, and is refused.
    const double hour = std::floor(time / 3600);
    const double offset = time - hour * 3600;
    const double step = offset / r.stepSeconds;
    if (step != std::floor(step) || step >= r.stepsPerHour) {
      Fail("UpdateUntil", "time " + Seconds(time) + " is not the end of a time step");
    }
    const int targetHour = int(hour), targetStep = int(step);
    // Hour first, then step, since Step sets stepInHour back to 0 as hoursDone grows. A target
    // inside an hour leaves that hour unsimulated: the discharge still is that of the hour before.
    while (r.hoursDone < targetHour || (r.hoursDone == targetHour && r.stepInHour < targetStep)) {
      Step(r, "UpdateUntil");
    }
  }

  // The loop's thread ends here; the values stay while a SharedValues holds them.
  void Finalize() override {
    Initialized("Finalize");
    // Ended by hand, as a pointer from Shared may keep the Run alive after run_ lets go of it, and
    // the thread would then live on with it.
    run_->stepper.reset();
    run_.reset();
  }

  std::shared_ptr<void> Shared(const std::string& name) {
    const Variable& v = Find("GetValuePtr", name);
    // The aliasing constructor of shared_ptr: the result points at the values but owns a share of
    // the whole Run, so the vector behind it outlives Finalize.
    return std::shared_ptr<void>(run_, Values(*run_, &v - kVariables));
  }

  std::string GetComponentName() override {
    Initialized("GetComponentName");
    return kComponentName;
  }
  int GetInputItemCount() override {
    Initialized("GetInputItemCount");
    return int(Names(true).size());
  }
  int GetOutputItemCount() override {
    Initialized("GetOutputItemCount");
    return int(Names(false).size());
  }
  std::vector<std::string> GetInputVarNames() override {
    Initialized("GetInputVarNames");
    return Names(true);
  }
  std::vector<std::string> GetOutputVarNames() override {
    Initialized("GetOutputVarNames");
    return Names(false);
  }

  int GetVarGrid(std::string name) override { return Find("GetVarGrid", name).grid; }
  std::string GetVarType(std::string name) override { return Find("GetVarType", name).type; }
  std::string GetVarUnits(std::string name) override { return Find("GetVarUnits", name).units; }
  int GetVarItemsize(std::string name) override { return Find("GetVarItemsize", name).itemSize; }
  int GetVarNbytes(std::string name) override {
    const Variable& v = Find("GetVarNbytes", name);
    // A double on a grid of 3 by 4 nodes takes 8 * 12 = 96 bytes.
    return v.itemSize * GridSize(*run_, v.grid);
  }
  std::string GetVarLocation(std::string name) override {
    Find("GetVarLocation", name);
    return "node";
  }

  double GetCurrentTime() override { return CurrentTime(Initialized("GetCurrentTime")); }
  double GetStartTime() override {
    Initialized("GetStartTime");
    return 0;
  }
  double GetEndTime() override { return EndTime(Initialized("GetEndTime")); }
  std::string GetTimeUnits() override {
    Initialized("GetTimeUnits");
    return "s";
  }
  double GetTimeStep() override { return Initialized("GetTimeStep").stepSeconds; }

  // dest must have room for the bytes that GetVarNbytes gives. The copy is a snapshot, which later
  // steps do not touch.
  void GetValue(std::string name, void* dest) override {
    const Variable& v = Find("GetValue", name);
    if (!dest) Fail("GetValue", "the destination is null");
    std::memcpy(dest, Values(*run_, &v - kVariables), std::size_t(v.itemSize) * std::size_t(GridSize(*run_, v.grid)));
  }
  // The vectors are sized in Initialize and not resized later, so the pointer stays the same until
  // Finalize while the simulated hours change what it points at.
  void* GetValuePtr(std::string name) override {
    const Variable& v = Find("GetValuePtr", name);
    return Values(*run_, &v - kVariables);
  }
  void GetValueAtIndices(std::string name, void* dest, int* inds, int count) override {
    const Variable& v = Find("GetValueAtIndices", name);
    CheckIndices("GetValueAtIndices", v, dest, inds, count);
    const char* values = static_cast<const char*>(Values(*run_, &v - kVariables));
    char* out = static_cast<char*>(dest);
    for (int k = 0; k < count; ++k) {
      std::memcpy(out + std::size_t(k) * v.itemSize, values + std::size_t(inds[k]) * v.itemSize, std::size_t(v.itemSize));
    }
  }

  // An unknown name is ignored, as NextGen hands every model all its forcings.
  void SetValue(std::string name, void* src) override {
    Run& r = Initialized("SetValue");
    const Variable* v = Lookup(name);
    if (!v) return;
    if (!v->input) Fail("SetValue", name + " is an output variable");
    if (!src) Fail("SetValue", "the source is null");
    // Rain set here holds for the hour the clock stands in. Once that hour has run, ReadFileHour
    // puts the file's next hour in its place, so a caller with rain of its own sets it anew for
    // each hour.
    std::memcpy(Values(r, v - kVariables), src, std::size_t(v->itemSize) * std::size_t(GridSize(r, v->grid)));
  }
  void SetValueAtIndices(std::string name, int* inds, int count, void* src) override {
    const Variable& v = Find("SetValueAtIndices", name);
    if (!v.input) Fail("SetValueAtIndices", name + " is an output variable");
    // The whole list is checked before the first write, so a call with one bad index changes
    // nothing. Where an index is given twice, the later value stands.
    CheckIndices("SetValueAtIndices", v, src, inds, count);
    char* values = static_cast<char*>(Values(*run_, &v - kVariables));
    const char* in = static_cast<const char*>(src);
    for (int k = 0; k < count; ++k) {
      std::memcpy(values + std::size_t(inds[k]) * v.itemSize, in + std::size_t(k) * v.itemSize, std::size_t(v.itemSize));
    }
  }

  int GetGridRank(const int grid) override {
    Grid("GetGridRank", grid);
    return 2;
  }
  int GetGridSize(const int grid) override { return GridSize(Grid("GetGridSize", grid), grid); }
  std::string GetGridType(const int grid) override {
    Grid("GetGridType", grid);
    return "uniform_rectilinear";
  }

  void GetGridShape(const int grid, int* shape) override {
    const Run& r = Grid("GetGridShape", grid);
    Out("GetGridShape", shape);
    // Rows come before columns, y before x, and spacing and origin keep the same order.
    shape[0] = grid == 0 ? r.rows : r.rainRows;
    shape[1] = grid == 0 ? r.columns : r.rainColumns;
  }
  void GetGridSpacing(const int grid, double* spacing) override {
    const Run& r = Grid("GetGridSpacing", grid);
    Out("GetGridSpacing", spacing);
    spacing[0] = grid == 0 ? kCellDegrees : r.basin.parameters.inputCellSizeY;
    spacing[1] = grid == 0 ? kCellDegrees : r.basin.parameters.inputCellSizeX;
  }
  void GetGridOrigin(const int grid, double* origin) override {
    const Run& r = Grid("GetGridOrigin", grid);
    Out("GetGridOrigin", origin);
    const RunParameters& p = r.basin.parameters;
    // The coordinates of node 0, the same that GetGridX and GetGridY give at index 0.
    origin[0] = grid == 0 ? CellCentreLatitude(p, 0) : p.inputSouthWestLatitude;
    origin[1] = grid == 0 ? CellCentreLongitude(p, 0) : p.inputSouthWestLongitude;
  }

  // The nodes' longitudes, one per column, and latitudes, one per row.
  void GetGridX(const int grid, double* x) override {
    const Run& r = Grid("GetGridX", grid);
    Out("GetGridX", x);
    const RunParameters& p = r.basin.parameters;
    if (grid == 0) {
      for (int j = 0; j < r.columns; ++j) x[j] = CellCentreLongitude(p, j);
    } else {
      // Worked out from the first longitude each time, so that rounding errors do not add up along
      // the row.
      for (int j = 0; j < r.rainColumns; ++j) x[j] = p.inputSouthWestLongitude + j * p.inputCellSizeX;
    }
  }
  void GetGridY(const int grid, double* y) override {
    const Run& r = Grid("GetGridY", grid);
    Out("GetGridY", y);
    const RunParameters& p = r.basin.parameters;
    if (grid == 0) {
      for (int i = 0; i < r.rows; ++i) y[i] = CellCentreLatitude(p, i);
    } else {
      for (int i = 0; i < r.rainRows; ++i) y[i] = p.inputSouthWestLatitude + i * p.inputCellSizeY;
    }
  }
  void GetGridZ(const int grid, double*) override {
    Grid("GetGridZ", grid);
    Fail("GetGridZ", "grid " + std::to_string(grid) + " has two dimensions");
  }

  int GetGridNodeCount(const int grid) override { return GridSize(Grid("GetGridNodeCount", grid), grid); }
  int GetGridEdgeCount(const int grid) override { Unstructured("GetGridEdgeCount", grid); }
  int GetGridFaceCount(const int grid) override { Unstructured("GetGridFaceCount", grid); }
  void GetGridEdgeNodes(const int grid, int*) override { Unstructured("GetGridEdgeNodes", grid); }
  void GetGridFaceEdges(const int grid, int*) override { Unstructured("GetGridFaceEdges", grid); }
  void GetGridFaceNodes(const int grid, int*) override { Unstructured("GetGridFaceNodes", grid); }
  void GetGridNodesPerFace(const int grid, int*) override { Unstructured("GetGridNodesPerFace", grid); }

 private:
  Run& Initialized(const char* function) {
    if (!run_) Fail(function, "the model is not initialized");
    return *run_;
  }
  static const Variable* Lookup(const std::string& name) {
    for (const Variable& v : kVariables) {
      if (name == v.name) return &v;
    }
    return nullptr;
  }
  // Checks first that the model is initialized, which is why its callers may dereference run_
  // without a test of their own.
  const Variable& Find(const char* function, const std::string& name) {
    Initialized(function);
    const Variable* v = Lookup(name);
    if (!v) Fail(function, "no variable named \"" + name + "\"");
    return *v;
  }
  const Run& Grid(const char* function, int grid) {
    const Run& r = Initialized(function);
    if (grid != 0 && grid != 1) Fail(function, "no grid " + std::to_string(grid) + " (the grids are 0 and 1)");
    return r;
  }
  [[noreturn]] void Unstructured(const char* function, int grid) {
    // Asked first, so that a model not initialized or an unknown grid number is reported as such
    // and not as the wrong kind of grid.
    Grid(function, grid);
    Fail(function, "grid " + std::to_string(grid) + " is uniform_rectilinear, not unstructured");
  }
  static void Out(const char* function, const void* buffer) {
    if (!buffer) Fail(function, "the destination is null");
  }
  // Uses run_ unchecked, so it must come after Find. A count of 0 passes even with null buffers,
  // as nothing is copied then.
  void CheckIndices(const char* function, const Variable& v, const void* buffer, const int* inds, int count) {
    if (count < 0) Fail(function, "count " + std::to_string(count) + " is negative");
    if (count > 0 && (!buffer || !inds)) Fail(function, "a buffer is null");
    const int size = GridSize(*run_, v.grid);
    for (int k = 0; k < count; ++k) {
      if (inds[k] < 0 || inds[k] >= size) {
        Fail(function, "index " + std::to_string(inds[k]) + " is outside the " + std::to_string(size) + " values of " +
                           v.name);
      }
    }
  }
  static std::vector<std::string> Names(bool input) {
    std::vector<std::string> names;
    for (const Variable& v : kVariables) {
      if (v.input == input) names.push_back(v.name);
    }
    return names;
  }
  static int GridSize(const Run& r, int grid) {
    return grid == 0 ? r.rows * r.columns : r.rainRows * r.rainColumns;
  }
  // id is a VariableId. Precipitation has no case of its own and is what the default returns.
  static void* Values(Run& r, std::ptrdiff_t id) {
    switch (id) {
      case kOutflow: return r.outflow.data();
      case kHourlyMean: return r.hourlyMean.data();
      case kSimulatedMask: return r.mask.data();
      case kLateralSource: return r.source.data();
      default: return r.rain.data();
    }
  }
  // Worked out from the two counters instead of a running sum, so no rounding error builds up over
  // a long run and UpdateUntil can compare times exactly.
  static double CurrentTime(const Run& r) { return r.hoursDone * 3600.0 + r.stepInHour * double(r.stepSeconds); }
  static double EndTime(const Run& r) { return r.basin.parameters.durationDays * 86400.0; }
  static std::string Seconds(double time) {
    char text[64];
    // 17 significant digits tell any two doubles apart, so a time just off a step does not print
    // like the step itself.
    std::snprintf(text, sizeof text, "%.17g s", time);
    return text;
  }

  // One time step; the hour runs when its last step ends (docs/bmi.md).
  void Step(Run& r, const char* function) {
    // With six steps to the hour the first five calls count and return, and the sixth simulates
    // the hour. With one step to the hour each call simulates.
    if (r.stepInHour + 1 < r.stepsPerHour) {
      ++r.stepInHour;
      return;
    }
    SetAddedInflow(r);
    try {
      // The counters move after this call, so an hour that fails leaves the clock where it was.
      r.stepper->RunHour(r.rain.data());
    } catch (const RunStop& stop) {
      Fail(function, StopMessage(stop));
    } catch (const std::exception& error) {
      Fail(function, error.what());
    }
    r.stepInHour = 0;
    r.hoursDone = r.stepper->HoursDone();
    const std::vector<std::int32_t>& slots = r.basin.plan.resultSlots;
    const std::vector<float>& means = r.stepper->Means();
    const std::vector<float>& outflow = r.stepper->Outflow();
    // With slots -1, 1, 0 node 0 keeps its NaN, node 1 takes the result at position 1 and node 2
    // the one at position 0.
    for (std::size_t k = 0; k < slots.size(); ++k) {
      if (slots[k] < 0) continue;
      r.hourlyMean[k] = means[std::size_t(slots[k])];
      r.outflow[k] = outflow[std::size_t(slots[k])];
    }
    // hoursDone must be up to date here, as ReadFileHour names the missing hour by it. After the
    // last hour the variable keeps the rain it had.
    if (r.hoursDone < r.stepper->Hours()) ReadFileHour(r, function);
  }

  // The source in m3/s of each cell as the loop adds it: per metre of its flow
  // length, as the rain's lateral inflow is.
  static void SetAddedInflow(Run& r) {
    const std::vector<std::int32_t>& slots = r.basin.plan.resultSlots;
    std::vector<double>& added = r.stepper->AddedInflow();
    for (std::size_t k = 0; k < slots.size(); ++k) {
      if (slots[k] < 0) continue;
      const double length = r.basin.plan.cells[std::size_t(slots[k])].flowLength;
      // 0.6 m3/s on a flow length of 300 m adds 0.002 m2/s. A cell without flow length gets none,
      // which also avoids a division by zero. Written anew for each hour, so a source set back to
      // 0 ends.
      added[std::size_t(slots[k])] = length > 0 ? r.source[k] / length : 0.0;
    }
  }

  // The file's rain of the next hour into the precipitation variable.
  static void ReadFileHour(Run& r, const char* function) {
    RainBlockHeading heading;
    try {
      // The reader is given no position, so the calls must come once per hour and in order. The
      // stop counts day and hour from 1: with 25 hours done it names day 2, hour 2.
      if (!r.fileRain(heading, r.rainBlock.data())) StopOnShortRain(r.hoursDone / 24 + 1, r.hoursDone % 24 + 1);
    } catch (const RunStop& stop) {
      Fail(function, StopMessage(stop));
    }
    // With three rain rows, row 0 of the variable, the south, takes row 2 of the block.
    for (int row = 0; row < r.rainRows; ++row) {
      std::memcpy(r.rain.data() + std::size_t(row) * std::size_t(r.rainColumns),
                  r.rainBlock.data() + std::size_t(r.rainRows - 1 - row) * std::size_t(r.rainColumns),
                  sizeof(float) * std::size_t(r.rainColumns));
    }
  }

  // Null before Initialize and after Finalize. Shared, so that the pointers given out by Shared
  // can hold the values longer than the model does.
  std::shared_ptr<Run> run_;
};

}  // namespace

std::unique_ptr<bmi::Bmi> MakeRunoffBmi() { return std::make_unique<RunoffBmi>(); }

std::shared_ptr<void> SharedValues(bmi::Bmi& model, const std::string& name) {
  // RunoffBmi is local to this file, so callers hold the base class; the cast gives null for a
  // component of another kind.
  auto* ours = dynamic_cast<RunoffBmi*>(&model);
  if (!ours) throw std::runtime_error("GetValuePtr: not a model of this library");
  return ours->Shared(name);
}

}  // namespace runoff

// C linkage gives hosts a plain symbol name to look up. No exception leaves the function: a failed
// creation shows as null.
extern "C" bmi::Bmi* bmi_model_create() {
  try {
    return new runoff::RunoffBmi();
  } catch (...) {
    return nullptr;
  }
}

// The base destructor is virtual, so deleting through it also ends the loop's thread. Null is
// allowed, as for any delete.
extern "C" void bmi_model_destroy(bmi::Bmi* model) { delete model; }
