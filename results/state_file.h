// State files: a RunState (run_state.h) as CF-NetCDF 4, written and read through
// the netCDF C library.
//
// Layout (ncdump -h shows it): dimensions cell (the cells that run, by position)
// and node (spaceStep + 1); variables discharge(cell, node) and lateral_inflow(cell)
// in double precision as held in memory, water_held(cell), the cells' study-area
// row and column and their centres' lat and lon; global attributes for the layout
// (runoff_state_layout), the program version, the day and date of the state and
// the run's identity. Every variable carries the Fletcher-32 checksum of its chunks
// and the file a CRC-32 of the values (state_checksum), so that a damaged file is
// refused rather than run.
//
// A file is written under a temporary name, flushed to the disk and renamed into
// place: a crash leaves the earlier file of that name or none, never half of one.
//
// Without the netCDF library in the build, writing and reading stop with a message
// that says so (StateFilesBuilt tells beforehand).
#pragma once

#include <string>

#include "run_state.h"

namespace runoff {

inline constexpr int kStateLayout = 1;

bool StateFilesBuilt();

// Every thread that opens a netCDF-4 file calls this first (builds with netCDF only):
// HDF5 prints its error stack on every thread but the one that used netCDF first.
void QuietHdf5OnThisThread();

// Stops with "PATH cannot be written: why." when the file cannot be written; the
// messages name the file shown (path when it is empty).
void WriteStateFile(const std::string& path, const RunState& state, const std::string& shown = {});

// Stops with "PATH: what is wrong." when the file is missing, truncated or damaged,
// not a state file, of another layout, or fails its checksum.
RunState ReadStateFile(const std::string& path, const std::string& shown = {});

// Stops, naming the file and what differs, when the state is not one of this run.
void CheckStateIdentity(const std::string& path, const RunState& state, const RunIdentity& run);

// Flushes a written file (or folder) to the disk; false when that fails.
bool SyncToDisk(const std::string& path);

}  // namespace runoff
