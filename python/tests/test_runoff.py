"""runoff from Python: the BMI model against the simulator's files, the notebook
conveniences, and the faults raised with the model's messages."""

import os
import shutil

import numpy as np
import pytest

import runoff

EXAMPLE = os.environ["RUNOFF_EXAMPLE_DIR"]
RAIN = "atmosphere_water__precipitation_leq-volume_flux"
MEAN = "channel_water__time_average_of_volume_flow_rate"
MASK = "model_grid_cell__simulation_mask"


@pytest.fixture(scope="module")
def example(tmp_path_factory):
    """A copy of the example basin with the simulator's results in output/."""
    folder = tmp_path_factory.mktemp("example") / "luxembourg"
    shutil.copytree(EXAMPLE, folder)
    runoff.run(folder, threads=2)
    return folder


def hourly_frames(folder, model):
    shape = model.get_grid_shape(0, np.empty(2, dtype=np.int32))
    frames = np.fromfile(folder / "output" / "dischargeHourly.bin", dtype="<f4")
    return frames.reshape(-1, shape[0] * shape[1])


def test_stepping_gives_the_files_hours_bit_for_bit(example, capfd):
    model = runoff.Model()
    model.initialize(str(example))
    frames = hourly_frames(example, model)
    mask = model.get_value(MASK, np.empty(model.get_grid_size(0), dtype=np.int32)).astype(bool)
    assert mask.any()
    means = model.get_value_ptr(MEAN)  # a view: it follows the model
    hours = int(model.get_end_time() // 3600)
    for hour in range(hours):
        model.update_until((hour + 1) * 3600.0)
        assert np.array_equal(means[mask].view(np.uint32), frames[hour][mask].view(np.uint32))
        assert np.isnan(means[~mask]).all()
    model.finalize()
    # The view outlives the run with its last hour; nothing was printed.
    assert np.array_equal(means[mask], frames[hours - 1][mask])
    assert capfd.readouterr() == ("", "")


def test_doubled_rain_in_one_hour_changes_only_the_hours_after(example):
    model = runoff.Model()
    model.initialize(str(example))
    frames = hourly_frames(example, model)
    mask = model.get_value(MASK, np.empty(model.get_grid_size(0), dtype=np.int32)).astype(bool)
    rain = np.empty(model.get_grid_size(1), dtype=np.float32)
    means = np.empty(model.get_grid_size(0), dtype=np.float32)
    changed_hour, changed = 12, 0
    for hour in range(24):
        if hour == changed_hour:
            model.set_value(RAIN, model.get_value(RAIN, rain) * 2)
        model.update_until((hour + 1) * 3600.0)
        model.get_value(MEAN, means)
        if hour < changed_hour:
            assert np.array_equal(means[mask], frames[hour][mask])
        else:
            changed += int((means[mask] != frames[hour][mask]).sum())
    assert changed > 0
    model.finalize()


def test_results_and_rain_open_as_datasets_with_cf_coordinates(example):
    results = runoff.open_results(example)
    assert results["discharge"].dims == ("time", "lat", "lon")
    assert results["discharge"].attrs["units"] == "m3 s-1"
    assert results.lat.attrs["units"] == "degrees_north"
    assert str(results.time.values[0]).startswith("2020-07-01T01")
    frames = np.fromfile(example / "output" / "dischargeHourly.bin", dtype="<f4")
    values = results["discharge"].values.reshape(-1)
    known = frames != -9999
    assert np.array_equal(values[known], frames[known]) and np.isnan(values[~known]).all()
    rain = runoff.open_rain(example)
    assert rain["rain"].shape[0] == results.sizes["time"]
    model = runoff.Model()
    model.initialize(str(example))
    first = model.get_value(RAIN, np.empty(model.get_grid_size(1), dtype=np.float32))
    assert np.array_equal(rain["rain"].values[0].reshape(-1), first)
    model.finalize()


@pytest.mark.parametrize("call, message", [
    (lambda m: m.update(), "Update: the model is not initialized"),
    (lambda m: m.get_value(MEAN, np.empty(3, dtype=np.float32)), "GetValue: the model is not initialized"),
    (lambda m: m.get_grid_shape(0, np.empty(2, dtype=np.int32)), "GetGridShape: the model is not initialized"),
])
def test_a_model_not_initialized_raises(call, message):
    with pytest.raises(RuntimeError, match=message):
        call(runoff.Model())


def test_faults_raise_with_the_models_messages(example, tmp_path):
    model = runoff.Model()
    with pytest.raises(RuntimeError, match="Initialize: "):
        model.initialize(str(tmp_path))
    model.initialize(str(example))
    size = model.get_grid_size(0)
    with pytest.raises(RuntimeError, match='GetValue: no variable named "rain"'):
        model.get_value("rain", np.empty(size, dtype=np.float32))
    with pytest.raises(RuntimeError, match="get_value: the array holds 3 values"):
        model.get_value(MEAN, np.empty(3, dtype=np.float32))
    with pytest.raises(RuntimeError, match="get_value: the array is of float64"):
        model.get_value(MEAN, np.empty(size))
    with pytest.raises(RuntimeError, match="UpdateUntil: time 10 s is not the end of a time step"):
        model.update_until(10.0)
    model.set_value("land_surface_air__temperature", np.zeros(3))  # ignored, as NextGen asks
    assert model.get_var_type(MEAN) == "float32"
    assert tuple(model.get_grid_shape(1, np.empty(2, dtype=np.int64))) == (18, 19)  # rows, columns
    model.finalize()
    with pytest.raises(RuntimeError, match="No such file or directory|cannot open"):
        runoff.run(tmp_path / "missing")


def test_a_view_outlives_a_model_destroyed_without_finalize(example):
    model = runoff.Model()
    model.initialize(str(example))
    frames = hourly_frames(example, model)
    mask = model.get_value(MASK, np.empty(model.get_grid_size(0), dtype=np.int32)).astype(bool)
    model.update_until(2 * 3600.0)
    means = model.get_value_ptr(MEAN)
    del model
    assert np.array_equal(means[mask], frames[1][mask])


def test_states_and_the_water_balance_open_as_datasets(example, tmp_path):
    folder = tmp_path / "luxembourg"
    shutil.copytree(EXAMPLE, folder)
    runoff.run(folder, save_state="end", water_balance=True)
    balance = runoff.open_water_balance(folder)
    assert balance.sizes["day"] == 2 and balance.rain_m3.values[0] > 0
    states = [name for name in os.listdir(folder / "output") if name.startswith("state_")]
    assert len(states) == 1
    state = runoff.open_state(folder / "output" / states[0])
    assert state.attrs["day"] == 2
    assert state.discharge.dims == ("position", "node")
    assert state.sizes["position"] == state.cell_index.size > 0
