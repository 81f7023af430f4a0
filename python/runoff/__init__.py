"""The runoff model from Python.

``runoff.Model`` is the model as a BMI 2.0 component in Python's BMI naming
(``initialize``, ``update``, ``update_until``, ``get_value(name, dest)``, ...):
numpy arrays are filled in place, ``get_value_ptr`` gives a view of the model's
own values without a copy (kept alive by the view). ``run`` is the simulator in
this process; ``open_results`` and ``open_rain`` give a run folder's results and
rain as xarray Datasets with CF coordinates, as the NetCDF export writes them;
``open_state`` and ``open_water_balance`` a state file and a run's water balance.
Faults are raised as exceptions carrying the model's messages; nothing is printed.
"""

import os

import numpy as np

from ._runoff import Model, _read_rain, _read_state, _simulate, _study_area

__all__ = ["Model", "run", "open_results", "open_rain", "open_state", "open_water_balance"]

_RESULTS = (
    # file, variable, time dimension, long name, cell method
    ("dischargeDaily.bin", "discharge_daily_mean", "day", "daily mean of the hourly mean discharge", "time: mean"),
    ("dischargeHourlyMaxInDay.bin", "discharge_daily_max", "day",
     "daily maximum of the hourly mean discharge", "time: maximum"),
    ("dischargeHourly.bin", "discharge", "time", "hourly mean discharge", "time: mean"),
)
_NO_DATA = np.float32(-9999.0)


def run(folder, threads=0, warm_start=None, save_state=None, water_balance=False):
    """Runs runoff_simulation on the run folder in this process, silently.

    The options are the program's: ``threads``, ``warm_start`` (a state file),
    ``save_state`` (a day, a list of days and/or ``"end"``), ``water_balance``.
    The results are written to ``folder/output`` as the program writes them.
    """
    days, at_end = [], False
    if save_state is not None:
        for day in save_state if isinstance(save_state, (list, tuple)) else [save_state]:
            if day == "end":
                at_end = True
            else:
                days.append(int(day))
    _simulate(os.fspath(folder), int(threads), os.fspath(warm_start) if warm_start else "",
              sorted(set(days)), at_end, bool(water_balance))


def _axes(area):
    import xarray as xr

    lat = xr.Variable("lat", area["lat"], {"standard_name": "latitude", "long_name": "latitude of the cell centre",
                                           "units": "degrees_north", "axis": "Y"})
    lon = xr.Variable("lon", area["lon"], {"standard_name": "longitude", "long_name": "longitude of the cell centre",
                                           "units": "degrees_east", "axis": "X"})
    return lat, lon


def _since(area, unit):
    start = area["start"]
    if start is None:
        return unit + " since the start of the run"
    return "%s since %04d-%02d-%02d 00:00:00" % (unit, start[0], start[1], start[2])


def open_results(folder):
    """The result files of a run folder's output/ as an xarray Dataset.

    ``discharge`` (time, lat, lon) holds the hourly means, each hour stamped at its
    end; ``discharge_daily_mean`` and ``discharge_daily_max`` (day, lat, lon) the
    daily values, each day stamped at its start. Rows run from the south; cells
    without a result are NaN. The times are decoded to dates when the rain file's
    first block names one.
    """
    import xarray as xr

    folder = os.fspath(folder)
    area = _study_area(folder)
    rows, columns, days = area["rows"], area["columns"], area["duration_days"]
    lat, lon = _axes(area)
    coords = {
        "lat": lat,
        "lon": lon,
        "time": xr.Variable("time", np.arange(1, days * 24 + 1, dtype=np.float64),
                            {"standard_name": "time", "long_name": "end of the hour", "axis": "T",
                             "units": _since(area, "hours"), "calendar": "standard"}),
        "day": xr.Variable("day", np.arange(0, days, dtype=np.float64),
                           {"standard_name": "time", "long_name": "start of the day",
                            "units": _since(area, "days"), "calendar": "standard"}),
    }
    data = {}
    for name, variable, dimension, long_name, method in _RESULTS:
        path = os.path.join(folder, "output", name)
        if not os.path.exists(path):
            continue
        frames = np.fromfile(path, dtype="<f4")
        count = frames.size // (rows * columns)
        values = frames[: count * rows * columns].reshape(count, rows, columns).copy()
        values[values == _NO_DATA] = np.nan
        data[variable] = xr.Variable(
            (dimension, "lat", "lon"), values,
            {"standard_name": "water_volume_transport_in_river_channel", "long_name": long_name,
             "units": "m3 s-1", "cell_methods": method})
    dataset = xr.Dataset(data, coords=coords, attrs={"Conventions": "CF-1.8"})
    return xr.decode_cf(dataset) if area["start"] is not None else dataset


def open_rain(folder):
    """The hourly rain of input/rain.dat as an xarray Dataset: ``rain`` (time, lat,
    lon) in mm/h on the rain grid, rows from the south, each hour stamped at its end."""
    import xarray as xr

    folder = os.fspath(folder)
    area = _study_area(folder)
    rain = _read_rain(folder)
    coords = {
        "lat": xr.Variable("lat", area["rain_lat"], {"standard_name": "latitude", "units": "degrees_north"}),
        "lon": xr.Variable("lon", area["rain_lon"], {"standard_name": "longitude", "units": "degrees_east"}),
        "time": xr.Variable("time", np.arange(1, rain.shape[0] + 1, dtype=np.float64),
                            {"standard_name": "time", "long_name": "end of the hour",
                             "units": _since(area, "hours"), "calendar": "standard"}),
    }
    data = {"rain": xr.Variable(("time", "lat", "lon"), rain,
                                {"standard_name": "lwe_precipitation_rate", "long_name": "hourly rain",
                                 "units": "mm h-1"})}
    dataset = xr.Dataset(data, coords=coords, attrs={"Conventions": "CF-1.8"})
    return xr.decode_cf(dataset) if area["start"] is not None else dataset


def open_state(path):
    """A state file (``--save-state``, checkpoints) as an xarray Dataset by position
    of the cells that run: ``discharge`` (position, node) in m3/s,
    ``lateral_inflow`` and ``water_held``, ``cell_index`` the study-area index of
    each position (row x columns + column, rows from the north, as the rasters'
    files hold them); the day, date and writer as attributes."""
    import xarray as xr

    state = _read_state(os.fspath(path))
    data = {
        "discharge": xr.Variable(("position", "node"), state["discharge"], {"units": "m3 s-1"}),
        "lateral_inflow": xr.Variable("position", state["lateral_inflow"],
                                      {"units": "m2 s-1", "long_name": "lateral inflow of the last hour"}),
        "water_held": xr.Variable("position", state["water_held"], {"units": "m3"}),
    }
    coords = {"cell_index": xr.Variable("position", state["cell_index"])}
    attrs = {"day": state["day"], "date": state["date"], "version": state["version"]}
    return xr.Dataset(data, coords=coords, attrs=attrs)


def open_water_balance(folder):
    """output/water_balance.csv of a run with ``water_balance=True`` as an xarray
    Dataset by day: rain, outflow, water held and residual in m3, and the residual
    as a share of the rain (NaN on a day without rain)."""
    import xarray as xr

    path = os.path.join(os.fspath(folder), "output", "water_balance.csv")
    with open(path, encoding="ascii") as table:
        names = table.readline().strip().split(",")
        rows = [line.strip().split(",") for line in table if line.strip()]
    columns = {name: [row[k] for row in rows] for k, name in enumerate(names)}
    day = np.array([int(value) for value in columns.pop("day")])
    data = {}
    for name, values in columns.items():
        numbers = np.array([float(value) if value else np.nan for value in values])
        data[name] = xr.Variable("day", numbers, {"units": "1" if name == "residual_share" else "m3"})
    return xr.Dataset(data, coords={"day": day})
