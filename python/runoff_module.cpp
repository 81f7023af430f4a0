// The Python module runoff._runoff: the BMI component as runoff.Model with Python's
// BMI naming (numpy arrays filled in place, views without copies), the simulator run
// in this process, and the readers of a run folder that runoff/__init__.py turns
// into xarray Datasets. Faults are Python exceptions with the model's messages;
// nothing is printed.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine.h"
#include "model_geometry.h"
#include "rain_blocks.h"
#include "runoff_bmi.h"
#include "simulation.h"
#include "state_file.h"

namespace py = pybind11;

namespace runoff {

namespace {

// Makes one line of a stop's text for use as an exception message. Line ends at the end are cut
// first, so they leave no trailing spaces; those inside become spaces: "Cannot read a\nbad
// value\n" gives "Cannot read a bad value".
std::string StopMessage(const RunStop& stop) {
  std::string text = stop.text;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  for (char& c : text) {
    if (c == '\n') c = ' ';
  }
  return text;
}

// Builds the same "function: cause" form that AsFunction produces, so faults found here and faults
// from the BMI read alike in Python.
[[noreturn]] void Fail(const std::string& function, const std::string& cause) {
  throw std::runtime_error(function + ": " + cause);
}

// Any type name other than the two tested counts as a 32-bit integer. A further type in the BMI
// needs its own branch here, or CheckArray and GetValuePtr would treat its memory as int32.
py::dtype DtypeOf(const std::string& type) {
  if (type == "float") return py::dtype::of<float>();
  if (type == "double") return py::dtype::of<double>();
  return py::dtype::of<std::int32_t>();
}

// Gives numpy's name, such as float32 for the BMI's "float".
std::string DtypeName(const py::dtype& type) { return type.attr("name").cast<std::string>(); }

// What body gives; its fault told as one of function (the BMI function behind a
// Python call that asks others first).
template <typename Body>
auto AsFunction(const char* function, Body&& body) {
  try {
    return body();
  } catch (const std::runtime_error& error) {
    const std::string text = error.what();
    const auto colon = text.find(": ");
    // Only the part before the first ": " is replaced, so later colons in the cause survive. With
    // function "GetValue", "GetVarNbytes: no such name" becomes "GetValue: no such name"; a text
    // without ": " gets the function put in front.
    throw std::runtime_error(std::string(function) + (colon == std::string::npos ? ": " + text : text.substr(colon)));
  }
}

// The model with its BMI and the checks of the buffers Python hands it.
struct Model {
  // Each Python Model owns a separate BMI instance, freed with it.
  std::unique_ptr<bmi::Bmi> bmi = MakeRunoffBmi();

  // The values of name; a fault names function, the BMI function asked for.
  std::size_t Count(const char* function, const std::string& name) {
    // The BMI gives sizes in bytes, so 4000 bytes of 4-byte items are 1000 values. Both questions
    // run inside AsFunction, since either can be the one that fails on a bad name.
    return AsFunction(function, [&] {
      return std::size_t(bmi->GetVarNbytes(name)) / std::size_t(bmi->GetVarItemsize(name));
    });
  }
  int Rank(const char* function, int grid) {
    return AsFunction(function, [&] { return bmi->GetGridRank(grid); });
  }
  // A C-contiguous array of the variable's type holding count values.
  void CheckArray(const char* function, const std::string& name, const py::array& array, std::size_t count,
                  bool writable) {
    // Callers run Count before this, so that a bad name is reported under the function Python
    // asked for and not under GetVarType.
    const py::dtype type = DtypeOf(bmi->GetVarType(name));
    // Compares the dtype objects themselves, with no conversion: the BMI gets a bare pointer and
    // reads or writes the variable's own type through it. An array in the other byte order has
    // another dtype and is refused as well.
    if (!array.dtype().is(type)) {
      Fail(function, "the array is of " + DtypeName(array.dtype()) + ", " + name + " of " + DtypeName(type));
    }
    // The BMI sees one run of consecutive values, so a slice with gaps or a transposed array would
    // be filled in the wrong places.
    if (!(array.flags() & py::array::c_style)) Fail(function, "the array is not contiguous");
    if (writable && !array.writeable()) Fail(function, "the array is read-only");
    // Compares the total number of values, not the shape: a two-dimensional array of rows by
    // columns passes as well as a flat one.
    if (std::size_t(array.size()) != count) {
      Fail(function, "the array holds " + std::to_string(array.size()) + " values, " + name + " " +
                         std::to_string(count));
    }
  }
  std::vector<int> Indices(const char* function, const py::array& inds) {
    // Converts whatever integer type numpy used, often int64, to the contiguous int array the BMI
    // takes. The vector returned is a copy, flattened in row order, so it does not depend on the
    // lifetime of inds.
    py::array_t<int, py::array::c_style | py::array::forcecast> converted(inds);
    (void)function;
    return std::vector<int>(converted.data(), converted.data() + converted.size());
  }

  py::array GetValue(const std::string& name, py::array dest) {
    CheckArray("get_value", name, dest, Count("GetValue", name), true);
    bmi->GetValue(name, dest.mutable_data());
    // Returns the caller's own array, as Python's BMI expects, not a new one.
    return dest;
  }
  // A view of the model's own values; they live as long as the view, even past
  // finalize (the view then shows the last values of the run).
  py::array GetValuePtr(const std::string& name) {
    const std::size_t count = Count("GetValuePtr", name);
    // A heap copy of the shared pointer adds one owner to the values. The capsule deletes that
    // copy when numpy drops the last view, which is what keeps the memory valid after the model
    // itself has let go of it.
    auto held = new std::shared_ptr<void>(SharedValues(*bmi, name));
    py::capsule owner(held, [](void* pointer) { delete static_cast<std::shared_ptr<void>*>(pointer); });
    const py::dtype type = DtypeOf(bmi->GetVarType(name));
    // Passing owner as the base makes this a view; without a base pybind11 would copy the data.
    // The view is flat, and assigning to it changes the model's own values.
    return py::array(type, {py::ssize_t(count)}, {py::ssize_t(type.itemsize())}, held->get(), owner);
  }
  py::array GetValueAtIndices(const std::string& name, py::array dest, py::array inds) {
    std::vector<int> indices = Indices("get_value_at_indices", inds);
    // Called only for its fault: a bad name is refused here as one of GetValueAtIndices. The count
    // itself is not needed, because dest holds one value per index and not one per cell.
    Count("GetValueAtIndices", name);
    CheckArray("get_value_at_indices", name, dest, indices.size(), true);
    bmi->GetValueAtIndices(name, dest.mutable_data(), indices.data(), int(indices.size()));
    return dest;
  }
  void SetValue(const std::string& name, py::array src) {
    // The array is checked only for names among the inputs. For any other name the check is
    // skipped and the call goes straight to the BMI's SetValue, so the answer about the name comes
    // from there and not from an array message.
    const std::vector<std::string> inputs = AsFunction("SetValue", [&] { return bmi->GetInputVarNames(); });
    bool known = false;
    for (const std::string& input : inputs) known = known || input == name;
    if (known) CheckArray("set_value", name, src, Count("SetValue", name), false);
    // The BMI takes a non-const pointer even for a source. The check above does not ask for a
    // writable array, so read-only numpy arrays are accepted.
    bmi->SetValue(name, const_cast<void*>(src.data()));
  }
  void SetValueAtIndices(const std::string& name, py::array inds, py::array src) {
    std::vector<int> indices = Indices("set_value_at_indices", inds);
    Count("SetValueAtIndices", name);  // an unknown name is refused before the array is checked
    CheckArray("set_value_at_indices", name, src, indices.size(), false);
    bmi->SetValueAtIndices(name, indices.data(), int(indices.size()), const_cast<void*>(src.data()));
  }
  // Fills out (any numeric array of count values) with what get gives, as numpy
  // assigns: an int64 shape array serves as well as an int32 one.
  template <typename T>
  py::array Fill(const char* function, py::array out, std::size_t count, void (bmi::Bmi::*get)(int, T*), int grid) {
    // The values go into a buffer of the BMI's own type first, so out is still untouched when its
    // size turns out not to fit.
    std::vector<T> values(count);
    ((*bmi).*get)(grid, values.data());
    if (std::size_t(out.size()) != count) {
      Fail(function, "the array holds " + std::to_string(out.size()) + " values, the grid " + std::to_string(count));
    }
    // The same as out[...] = values.reshape(out.shape) in Python: numpy converts the type and
    // handles gaps between elements. The size check before it guarantees that the reshape
    // succeeds.
    out.attr("__setitem__")(py::ellipsis(),
                            py::array_t<T>(py::ssize_t(count), values.data()).attr("reshape")(out.attr("shape")));
    return out;
  }
};

// What a run folder says of its grids and period.
py::dict FolderGrids(const std::string& folder) {
  RunParameters p;
  try {
    // A RunStop from the reader is turned into std::runtime_error, which pybind11 passes on as
    // Python's RuntimeError.
    p = ReadRunParameters(InBasin(BasinFolder{folder}, kParameterFileName), EngineLog{});
  } catch (const RunStop& stop) {
    throw std::runtime_error(StopMessage(stop));
  }
  py::array_t<double> lat(p.areaRows), lon(p.areaColumns), rainLat(p.inputRows), rainLon(p.inputColumns);
  for (int i = 0; i < p.areaRows; ++i) lat.mutable_at(i) = CellCentreLatitude(p, i);
  for (int j = 0; j < p.areaColumns; ++j) lon.mutable_at(j) = CellCentreLongitude(p, j);
  // Rain positions are points, so the first lies on the south-west coordinate itself with no half
  // cell added: from 10.0 with a spacing of 0.5 they are 10.0, 10.5, 11.0. The study area's
  // coordinates above are cell centres.
  for (int i = 0; i < p.inputRows; ++i) rainLat.mutable_at(i) = p.inputSouthWestLatitude + i * p.inputCellSizeY;
  for (int j = 0; j < p.inputColumns; ++j) rainLon.mutable_at(j) = p.inputSouthWestLongitude + j * p.inputCellSizeX;
  py::dict area;
  area["rows"] = p.areaRows;
  area["columns"] = p.areaColumns;
  area["lat"] = lat;
  area["lon"] = lon;
  area["rain_lat"] = rainLat;
  area["rain_lon"] = rainLon;
  area["duration_days"] = p.durationDays;
  area["time_step_seconds"] = p.timeStepSeconds;
  CivilDate start;
  // The start date comes from the rain file's first heading; when none can be had, Python gets
  // None instead of a made-up date.
  if (FirstHeadingDate(RunRainFile(folder), start)) {
    area["start"] = py::make_tuple(start.year, start.month, start.day);
  } else {
    area["start"] = py::none();
  }
  return area;
}

// The hourly rain of the run's rain file (input/rain.dat or input/rain.nc): [hour][row from the south][column], mm/h.
py::array_t<float> ReadRain(const std::string& folder) {
  Basin basin;
  RunParameters p;
  try {
    p = ReadRunParameters(InBasin(BasinFolder{folder}, kParameterFileName), EngineLog{});
    // The period comes from the run parameters, not from the length of the rain file: 3 days ask
    // for 72 blocks, and blocks beyond them are not read.
    const int hours = p.durationDays * 24;
    py::array_t<float> rain({hours, p.inputRows, p.inputColumns});
    RainBlockReader reader = OpenRainFileBlocks(RunRainFile(folder), p.inputRows, p.inputColumns);
    std::vector<float> block(std::size_t(p.inputRows) * std::size_t(p.inputColumns));
    RainBlockHeading heading;
    float* out = rain.mutable_data();
    for (int hour = 0; hour < hours; ++hour) {
      // The reader moves through the file one block per call, so hours must be asked for in order.
      // When it runs out, the stop names day and hour counted from 1: hour 25 of the loop is day
      // 2, hour 2.
      if (!reader(heading, block.data())) StopOnShortRain(hour / 24 + 1, hour % 24 + 1);
      for (int row = 0; row < p.inputRows; ++row) {
        // Blocks hold the northernmost row first while the result starts in the south, so rows are
        // turned round: with 3 rows, row 0 of the result takes row 2 of the block.
        const float* from = block.data() + std::size_t(p.inputRows - 1 - row) * std::size_t(p.inputColumns);
        // The cast of hour makes the whole offset a size_t computation, so long runs on large
        // grids do not overflow int. With 2 rows and 3 columns, hour 1 starts at (1 * 2 + 0) * 3 =
        // 6.
        std::copy(from, from + p.inputColumns, out + (std::size_t(hour) * p.inputRows + row) * p.inputColumns);
      }
    }
    return rain;
  } catch (const RunStop& stop) {
    throw std::runtime_error(StopMessage(stop));
  }
}

// A state file as a dict of its values by position of the cells that run.
py::dict ReadState(const std::string& path) {
  RunState state;
  try {
    state = ReadStateFile(path);
  } catch (const RunStop& stop) {
    throw std::runtime_error(StopMessage(stop));
  }
  const py::ssize_t positions = py::ssize_t(state.cellIndex.size());
  // The number of nodes per cell is not read as such but derived: 3000 discharges for 1000
  // positions make 3 nodes. A state with no cells gets 0, which avoids dividing by zero.
  const py::ssize_t nodes = positions > 0 ? py::ssize_t(state.discharge.size()) / positions : 0;
  py::dict values;
  values["day"] = state.day;
  values["date"] = state.date;
  values["version"] = state.version;
  // Arrays built from a pointer without a base copy the data, here and below, so the dict outlives
  // state.
  values["cell_index"] = py::array_t<std::int64_t>(positions, state.cellIndex.data());
  // Reads the flat discharges as [position][node], the nodes of one cell next to each other.
  values["discharge"] = py::array_t<double>({positions, nodes}, state.discharge.data());
  values["lateral_inflow"] = py::array_t<double>(py::ssize_t(state.lateralInflow.size()), state.lateralInflow.data());
  values["water_held"] = py::array_t<double>(py::ssize_t(state.waterHeld.size()), state.waterHeld.data());
  return values;
}

// runoff_simulation in this process, silent: its files in folder/output.
void Simulate(const std::string& folder, int threads, const std::string& warmStart, std::vector<int> saveDays,
              bool saveAtEnd, bool waterBalance) {
  SimulationOptions options;
  options.runFolder = folder;
  options.threads = threads;
  options.state.warmStart = warmStart;
  options.state.saveDays = std::move(saveDays);
  options.state.saveAtEnd = saveAtEnd;
  options.state.waterBalance = waterBalance;
  try {
    // Other Python threads can run during the simulation, which touches no Python object: the
    // options were filled from C++ values beforehand. Being inside the try block, the lock is
    // taken back before the handler below runs, also when the run stops early.
    py::gil_scoped_release release;
    RunSimulation(options, EngineLog{});
  } catch (const RunStop& stop) {
    throw std::runtime_error(StopMessage(stop));
  }
}

}  // namespace

}  // namespace runoff

// The name must match the file name of the built extension, or Python finds no init function on
// import. Methods that take buffers for variable values go through Model and its checks; most
// others hand their arguments straight to the BMI, whose runtime errors reach Python as
// RuntimeError.
PYBIND11_MODULE(_runoff, module) {
  using runoff::Model;
  module.doc() = "The runoff model: BMI 2.0 in Python's naming, the simulator in process, run-folder readers";
  py::class_<Model> model(module, "Model");
  // Type names are translated on the way out, so get_var_type gives numpy names such as float32,
  // and the lists of variable names become tuples.
  model.def(py::init<>())
      .def("initialize", [](Model& m, const std::string& config) { m.bmi->Initialize(config); }, py::arg("config_file"))
      .def("update", [](Model& m) {
        // The step works on C++ state alone, so the interpreter lock is given up for its length
        // and taken back when release leaves the scope, also on an exception.
        py::gil_scoped_release release;
        m.bmi->Update();
      })
      .def("update_until", [](Model& m, double time) {
        // May cover many steps in one call, so holding the lock would block other Python threads
        // all that time.
        py::gil_scoped_release release;
        m.bmi->UpdateUntil(time);
      }, py::arg("time"))
      .def("finalize", [](Model& m) { m.bmi->Finalize(); })
      .def("get_component_name", [](Model& m) { return m.bmi->GetComponentName(); })
      .def("get_input_item_count", [](Model& m) { return m.bmi->GetInputItemCount(); })
      .def("get_output_item_count", [](Model& m) { return m.bmi->GetOutputItemCount(); })
      .def("get_input_var_names", [](Model& m) { return py::tuple(py::cast(m.bmi->GetInputVarNames())); })
      .def("get_output_var_names", [](Model& m) { return py::tuple(py::cast(m.bmi->GetOutputVarNames())); })
      .def("get_var_grid", [](Model& m, const std::string& n) { return m.bmi->GetVarGrid(n); }, py::arg("name"))
      .def("get_var_type", [](Model& m, const std::string& n) { return runoff::DtypeName(runoff::DtypeOf(m.bmi->GetVarType(n))); }, py::arg("name"))
      .def("get_var_units", [](Model& m, const std::string& n) { return m.bmi->GetVarUnits(n); }, py::arg("name"))
      .def("get_var_itemsize", [](Model& m, const std::string& n) { return m.bmi->GetVarItemsize(n); }, py::arg("name"))
      .def("get_var_nbytes", [](Model& m, const std::string& n) { return m.bmi->GetVarNbytes(n); }, py::arg("name"))
      .def("get_var_location", [](Model& m, const std::string& n) { return m.bmi->GetVarLocation(n); }, py::arg("name"))
      .def("get_current_time", [](Model& m) { return m.bmi->GetCurrentTime(); })
      .def("get_start_time", [](Model& m) { return m.bmi->GetStartTime(); })
      .def("get_end_time", [](Model& m) { return m.bmi->GetEndTime(); })
      .def("get_time_units", [](Model& m) { return m.bmi->GetTimeUnits(); })
      .def("get_time_step", [](Model& m) { return m.bmi->GetTimeStep(); })
      .def("get_value", &Model::GetValue, py::arg("name"), py::arg("dest"))
      .def("get_value_ptr", &Model::GetValuePtr, py::arg("name"))
      .def("get_value_at_indices", &Model::GetValueAtIndices, py::arg("name"), py::arg("dest"), py::arg("inds"))
      .def("set_value", &Model::SetValue, py::arg("name"), py::arg("src"))
      .def("set_value_at_indices", &Model::SetValueAtIndices, py::arg("name"), py::arg("inds"), py::arg("src"))
      .def("get_grid_rank", [](Model& m, int g) { return m.bmi->GetGridRank(g); }, py::arg("grid"))
      .def("get_grid_size", [](Model& m, int g) { return m.bmi->GetGridSize(g); }, py::arg("grid"))
      .def("get_grid_type", [](Model& m, int g) { return m.bmi->GetGridType(g); }, py::arg("grid"))
      .def("get_grid_shape", [](Model& m, int g, py::array shape) {
        // Shape, spacing and origin have one value per dimension, so the rank gives the length
        // that the caller's array must have.
        return m.Fill("get_grid_shape", shape, std::size_t(m.Rank("GetGridShape", g)), &bmi::Bmi::GetGridShape, g);
      }, py::arg("grid"), py::arg("shape"))
      .def("get_grid_spacing", [](Model& m, int g, py::array spacing) {
        return m.Fill("get_grid_spacing", spacing, std::size_t(m.Rank("GetGridSpacing", g)), &bmi::Bmi::GetGridSpacing, g);
      }, py::arg("grid"), py::arg("spacing"))
      .def("get_grid_origin", [](Model& m, int g, py::array origin) {
        return m.Fill("get_grid_origin", origin, std::size_t(m.Rank("GetGridOrigin", g)), &bmi::Bmi::GetGridOrigin, g);
      }, py::arg("grid"), py::arg("origin"))
      .def("get_grid_x", [](Model& m, int g, py::array x) {
        int shape[2];
        // The shape is asked for only to size the array. Wrapped in AsFunction, a bad grid number
        // is reported as a fault of GetGridX.
        runoff::AsFunction("GetGridX", [&] { m.bmi->GetGridShape(g, shape); });
        // The shape is rows, then columns, so x has shape[1] values: a grid of 40 rows and 60
        // columns has 60.
        return m.Fill("get_grid_x", x, std::size_t(shape[1]), &bmi::Bmi::GetGridX, g);
      }, py::arg("grid"), py::arg("x"))
      .def("get_grid_y", [](Model& m, int g, py::array y) {
        int shape[2];
        runoff::AsFunction("GetGridY", [&] { m.bmi->GetGridShape(g, shape); });
        // One y per row, so the first entry of the shape gives the length: 40 for the same grid.
        return m.Fill("get_grid_y", y, std::size_t(shape[0]), &bmi::Bmi::GetGridY, g);
      }, py::arg("grid"), py::arg("y"))
      .def("get_grid_z", [](Model& m, int g, py::array_t<double> z) {
        m.bmi->GetGridZ(g, z.mutable_data());
        return z;
      }, py::arg("grid"), py::arg("z"))
      .def("get_grid_node_count", [](Model& m, int g) { return m.bmi->GetGridNodeCount(g); }, py::arg("grid"))
      .def("get_grid_edge_count", [](Model& m, int g) { return m.bmi->GetGridEdgeCount(g); }, py::arg("grid"))
      .def("get_grid_face_count", [](Model& m, int g) { return m.bmi->GetGridFaceCount(g); }, py::arg("grid"))
      .def("get_grid_edge_nodes", [](Model& m, int g, py::array_t<int> a) { m.bmi->GetGridEdgeNodes(g, a.mutable_data()); return a; }, py::arg("grid"), py::arg("edge_nodes"))
      .def("get_grid_face_edges", [](Model& m, int g, py::array_t<int> a) { m.bmi->GetGridFaceEdges(g, a.mutable_data()); return a; }, py::arg("grid"), py::arg("face_edges"))
      .def("get_grid_face_nodes", [](Model& m, int g, py::array_t<int> a) { m.bmi->GetGridFaceNodes(g, a.mutable_data()); return a; }, py::arg("grid"), py::arg("face_nodes"))
      .def("get_grid_nodes_per_face", [](Model& m, int g, py::array_t<int> a) { m.bmi->GetGridNodesPerFace(g, a.mutable_data()); return a; }, py::arg("grid"), py::arg("nodes_per_face"));
  // The argument names are matched to Simulate's parameters by position, so a change of order
  // there must be made here too.
  module.def("_simulate", &runoff::Simulate, py::arg("folder"), py::arg("threads"), py::arg("warm_start"),
             py::arg("save_days"), py::arg("save_at_end"), py::arg("water_balance"));
  module.def("_study_area", &runoff::FolderGrids, py::arg("folder"));
  module.def("_read_rain", &runoff::ReadRain, py::arg("folder"));
  module.def("_read_state", &runoff::ReadState, py::arg("path"));
}
