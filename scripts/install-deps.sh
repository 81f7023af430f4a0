#!/usr/bin/env bash
# Installs the Debian packages the build needs, only those that are missing.
# Usage: scripts/install-deps.sh [extra packages...]
set -euo pipefail

# git gives the programs their version; dpkg-dev (dpkg-shlibdeps) and file let cpack
# find the Debian packages of the libraries that the programs link; clang with
# libFuzzer builds the fuzz targets; PLplot with its cairo driver draws the plots;
# netCDF writes the CF export and the simulator's states (on HDF5, whose error
# printing they silence; zlib checks them); NLopt searches the calibration; OpenMPI
# runs the simulator over many machines; UDUNITS-2 reads the units of outside files;
# ccache keeps the test command's compiles; help2man makes the manual pages from the
# programs' --help; the date/tz library over the system's zone database (tzdata) reads
# gauge records in local time and gives the julian calendar of rain files' time axes;
# ecCodes reads GRIB1 time ranges that GDAL does not expose; pybind11 with python3-dev
# and numpy builds the Python module, pytest tests it, xarray gives its Datasets.
packages=(cmake g++ make git libgtest-dev libtbb-dev libgdal-dev dpkg-dev file
          clang-14 libfuzzer-14-dev libclang-rt-14-dev libplplot-dev plplot-driver-cairo
          libnetcdf-dev libhdf5-dev zlib1g-dev libnlopt-cxx-dev libopenmpi-dev openmpi-bin
          libudunits2-dev ccache help2man libhowardhinnant-date-dev tzdata libeccodes-dev
          pybind11-dev python3-pybind11 python3-dev python3-numpy python3-pytest python3-xarray "$@")
missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
