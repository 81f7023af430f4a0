/*
 * Saves the state of a run to a NetCDF-4 file and reads it back, refusing whatever does not match
 * what the writer produces. Writing goes to a temporary file that is synced and then renamed, so
 * the final name never holds a half-written state. Reading checks the layout number first, then
 * attribute types, sizes and variable dimensions, and last a checksum over the values. Whether a
 * state belongs to the current run is a separate step, CheckStateIdentity, because reading only
 * fills in the identity. Failures end in Stop with the file's name, and a build without the netCDF
 * library stops on both operations.
 */
#include "state_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include "cell_storage.h"
#include "stop.h"

#ifdef RUNOFF_HAVE_NETCDF
#include <netcdf.h>

#include "netcdf_attributes.h"
#include "netcdf_handle.h"
#endif
#ifdef RUNOFF_HAVE_HDF5
#include <hdf5.h>
#endif

namespace runoff {

bool SyncToDisk(const std::string& path) {
  // Read-only access is enough for fsync and is the only way to open a folder, which
  // WriteStateFile passes here too.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = ::fsync(fd) == 0;
  // close stands first in the condition so that the descriptor is released even when fsync failed.
  return ::close(fd) == 0 && synced;
}

// IdentityDifference answers with an empty text when the two runs agree; otherwise its text names
// the difference and goes into the message.
void CheckStateIdentity(const std::string& path, const RunState& state, const RunIdentity& run) {
  const std::string differs = IdentityDifference(state.identity, run);
  if (!differs.empty()) Stop(path + " is the state of another run: " + differs + ".");
}

namespace {

// CRC-32 of the values a state carries, in their bytes as held in memory.
std::uint32_t ValueChecksum(const RunState& state) {
  // The CRC runs on across the three arrays, so their order is part of the file format: changing
  // it would make existing states fail on reading. An empty array leaves the CRC as it is.
  uLong crc = crc32(0L, Z_NULL, 0);
  auto add = [&](const auto& values) {
    const auto* bytes = reinterpret_cast<const Bytef*>(values.data());
    std::size_t left = values.size() * sizeof(values[0]);
    while (left > 0) {  // crc32 takes a uInt length
      // A piece of at most 2^30 bytes fits the 32-bit length. An array of 2.5 GiB takes three
      // calls, of 1, 1 and 0.5 GiB, and gives the same CRC as one pass would.
      const uInt part = uInt(std::min<std::size_t>(left, 1u << 30));
      crc = crc32(crc, bytes, part);
      bytes += part;
      left -= part;
    }
  };
  add(state.cellIndex);
  add(state.discharge);
  add(state.lateralInflow);
  return std::uint32_t(crc);
}

}  // namespace

#ifndef RUNOFF_HAVE_NETCDF

bool StateFilesBuilt() { return false; }

void WriteStateFile(const std::string& path, const RunState&, const std::string& shown) {
  Stop((shown.empty() ? path : shown) + " cannot be written: this build has no netCDF library for state files.");
}

RunState ReadStateFile(const std::string& path, const std::string& shown) {
  Stop((shown.empty() ? path : shown) + " cannot be read: this build has no netCDF library for state files.");
}

#else

// HDF5 keeps its error printing per thread, and netCDF turns it off only on the
// thread that used it first: a file read elsewhere (a state read after states were
// written on the loop's threads) would print HDF5's lookups of optional attributes.
void QuietHdf5OnThisThread() {
#ifdef RUNOFF_HAVE_HDF5
  // The flag is per thread like the HDF5 setting it stands for, so each thread makes the call
  // once. The function is visible outside this file because the series writer needs it as well.
  thread_local bool quiet = false;
  if (!quiet) H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
  quiet = true;
#endif
}

namespace {

// Writing: every failure stops with the file's name and the library's reason.
struct Writer {
  // A reference to the name used in messages, which is the final or shown name and not the
  // temporary one being written. The string must outlive the Writer.
  const std::string& path;
  NetcdfHandle file;
  void Check(int status) {
    if (status != NC_NOERR) Stop(path + " cannot be written: " + nc_strerror(status) + ".");
  }
  void Text(int variable, const char* name, const std::string& text) {
    Check(PutTextAttribute(file.id, variable, name, text));
  }
  void Int(const char* name, int value) { Check(nc_put_att_int(file.id, NC_GLOBAL, name, NC_INT, 1, &value)); }
  void Double(const char* name, double value) {
    Check(nc_put_att_double(file.id, NC_GLOBAL, name, NC_DOUBLE, 1, &value));
  }
  int Variable(const char* name, nc_type type, std::initializer_list<int> dimensions, const char* longName,
               const char* units) {
    std::vector<int> ids(dimensions);
    int id = -1;
    Check(nc_def_var(file.id, name, type, int(ids.size()), ids.data(), &id));
    // HDF5 then stores a Fletcher-32 checksum with each chunk and verifies it on reading. A
    // mismatch comes back as NC_EHDFERR, which Reader::Check reports as damage.
    Check(nc_def_var_fletcher32(file.id, id, NC_FLETCHER32));
    Text(id, "long_name", longName);
    if (units) Text(id, "units", units);
    return id;
  }
};

void WriteNetcdf(const std::string& path, const std::string& target, const RunState& state) {
  Writer w{target, {}};
  QuietHdf5OnThisThread();
  w.Check(nc_create(path.c_str(), NC_NETCDF4 | NC_CLOBBER, &w.file.id));
  const RunIdentity& id = state.identity;
  const std::size_t cells = state.cellIndex.size();
  // A flow path cut into spaceStep pieces has a node at both ends: 10 pieces give 11 nodes.
  const std::size_t nodes = std::size_t(id.spaceStep) + 1;
  int cellDim = -1, nodeDim = -1;
  w.Check(nc_def_dim(w.file.id, "cell", cells, &cellDim));
  w.Check(nc_def_dim(w.file.id, "node", nodes, &nodeDim));

  w.Text(NC_GLOBAL, "Conventions", "CF-1.8");
  w.Text(NC_GLOBAL, "title", "State of a runoff simulation at the end of a day");
  w.Text(NC_GLOBAL, "source", state.version);
  w.Int("runoff_state_layout", kStateLayout);
  w.Int("state_day", state.day);
  w.Text(NC_GLOBAL, "state_date", state.date);
  w.Int("area_columns", id.areaColumns);
  w.Int("area_rows", id.areaRows);
  w.Check(nc_put_att_float(w.file.id, NC_GLOBAL, "area_south_west_longitude", NC_FLOAT, 1,
                           &id.areaSouthWestLongitude));
  w.Check(nc_put_att_float(w.file.id, NC_GLOBAL, "area_south_west_latitude", NC_FLOAT, 1,
                           &id.areaSouthWestLatitude));
  // Copied into the exact type the library call takes a pointer to, since a 64-bit count may be
  // held as long. The unsigned copies of the two checksums serve the same end.
  const long long cellCount = id.cellCount;
  w.Check(nc_put_att_longlong(w.file.id, NC_GLOBAL, "cell_count", NC_INT64, 1, &cellCount));
  const unsigned cellChecksum = id.cellChecksum;
  w.Check(nc_put_att_uint(w.file.id, NC_GLOBAL, "cell_checksum", NC_UINT, 1, &cellChecksum));
  w.Int("time_step_seconds", id.timeStepSeconds);
  w.Int("space_step", id.spaceStep);
  w.Double("difference_weight", id.differenceWeight);
  w.Double("slope_manning", id.slopeManning);
  w.Double("hydraulic_conductivity", id.hydraulicConductivity);
  w.Double("soil_depth", id.soilDepth);
  w.Double("capillary_depth", id.capillaryDepth);
  w.Double("conductivity_exponent", id.conductivityExponent);
  w.Double("channel_manning", id.channelManning);
  w.Int("channel_area_threshold", id.channelAreaThreshold);
  // Written only for the conservative scheme, so that a state of the specified
  // scheme keeps its bytes.
  if (id.scheme != kSpecifiedScheme) w.Text(NC_GLOBAL, "scheme", SchemeName(id.scheme));
  const unsigned valueChecksum = ValueChecksum(state);
  w.Check(nc_put_att_uint(w.file.id, NC_GLOBAL, "state_checksum", NC_UINT, 1, &valueChecksum));
  // ReadStateFile takes back only notes whose name begins with "checkpoint_"; a note of another
  // name is written but does not return.
  for (const auto& [name, text] : state.notes) w.Text(NC_GLOBAL, name.c_str(), text);

  const int row = w.Variable("cell_row", NC_INT, {cellDim}, "study-area row of the cell, 0 in the north", nullptr);
  const int column =
      w.Variable("cell_column", NC_INT, {cellDim}, "study-area column of the cell, 0 in the west", nullptr);
  const int lat = w.Variable("lat", NC_DOUBLE, {cellDim}, "latitude of the cell centre", "degrees_north");
  w.Text(lat, "standard_name", "latitude");
  const int lon = w.Variable("lon", NC_DOUBLE, {cellDim}, "longitude of the cell centre", "degrees_east");
  w.Text(lon, "standard_name", "longitude");
  const int discharge = w.Variable("discharge", NC_DOUBLE, {cellDim, nodeDim},
                                   "discharge at the nodes of the flow path after the last step, node 0 upstream",
                                   "m3 s-1");
  w.Text(discharge, "coordinates", "lat lon");
  const int lateral = w.Variable("lateral_inflow", NC_DOUBLE, {cellDim},
                                 "lateral inflow per metre of flow length in the last hour", "m2 s-1");
  w.Text(lateral, "coordinates", "lat lon");
  const int held = w.Variable("water_held", NC_DOUBLE, {cellDim}, "water held in the cell", "m3");
  w.Text(held, "coordinates", "lat lon");
  // Everything above only defines the file. The values follow after define mode has ended.
  w.Check(nc_enddef(w.file.id));

  std::vector<int> rows(cells), columns(cells);
  std::vector<double> lats(cells), lons(cells);
  for (std::size_t p = 0; p < cells; ++p) {
    // cellIndex counts cells row by row from the north-west corner. With 100 columns, index 250 is
    // row 2, column 50; ReadStateFile reverses this as 2 * 100 + 50.
    const int r = int(state.cellIndex[p] / id.areaColumns), c = int(state.cellIndex[p] % id.areaColumns);
    rows[p] = r;
    columns[p] = c;
    // The cell centre as the grid places it, in arc-seconds of single precision.
    const float latitude = id.areaSouthWestLatitude * 3600 + 15 + float((id.areaRows - 1 - r) * 30);
    // Cells are 30 arc-seconds wide, and 15 leads from the edge to the centre. With the western
    // edge at 135 degrees, column 2 lies at 486000 + 15 + 60 = 486075 arc-seconds, about 135.0208
    // degrees. Latitude counts from the south, so the last row has offset 0 and the row index is
    // turned round.
    const float longitude = id.areaSouthWestLongitude * 3600 + 15 + float(c * 30);
    lats[p] = double(latitude) / 3600;
    lons[p] = double(longitude) / 3600;
  }
  // A state without cells is allowed: its variables exist with length 0 and there is nothing to
  // put.
  if (cells > 0) {
    w.Check(nc_put_var_int(w.file.id, row, rows.data()));
    w.Check(nc_put_var_int(w.file.id, column, columns.data()));
    w.Check(nc_put_var_double(w.file.id, lat, lats.data()));
    w.Check(nc_put_var_double(w.file.id, lon, lons.data()));
    w.Check(nc_put_var_double(w.file.id, discharge, state.discharge.data()));
    w.Check(nc_put_var_double(w.file.id, lateral, state.lateralInflow.data()));
    w.Check(nc_put_var_double(w.file.id, held, state.waterHeld.data()));
  }
  const int closing = nc_close(w.file.id);
  // The id is cleared before the status is checked, so that the handle no longer refers to a
  // closed file if Check stops.
  w.file.id = -1;
  w.Check(closing);
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  // The slash is kept so that a file in the root folder gives "/" and not an empty name:
  // "output/a.nc" gives "output/", "/a.nc" gives "/", and a bare "a.nc" gives ".".
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

// Reading: every failure stops with the file's name and what is wrong.
struct Reader {
  const std::string& path;
  NetcdfHandle file;
  [[noreturn]] void Fail(const std::string& what) { Stop(path + ": " + what + "."); }
  void Check(int status, const std::string& what) {
    if (status == NC_NOERR) return;
    // For a NetCDF-4 file this status covers whatever HDF5 itself could not do, a failed
    // Fletcher-32 check included, hence the wording that leaves both causes open.
    if (status == NC_EHDFERR) Fail("damaged: " + what + " fails its checksum or cannot be read");
    Fail(what + ": " + nc_strerror(status));
  }
  bool Has(const char* name) {
    return nc_inq_att(file.id, NC_GLOBAL, name, nullptr, nullptr) == NC_NOERR;
  }
  // The library converts between numeric types on reading, so an attribute of another type would
  // pass unnoticed without this check. Numbers must also be single values, because the getters
  // pass the address of one variable and a longer attribute would write past it.
  void Expect(const char* name, nc_type type) {
    nc_type found = NC_NAT;
    std::size_t length = 0;
    if (nc_inq_att(file.id, NC_GLOBAL, name, &found, &length) != NC_NOERR) {
      Fail(std::string("not a state of this layout: no attribute ") + name);
    }
    if (found != type || (type != NC_CHAR && length != 1)) {
      Fail(std::string("not a state of this layout: attribute ") + name + " has another type");
    }
  }
  int Int(const char* name) {
    Expect(name, NC_INT);
    int value = 0;
    Check(nc_get_att_int(file.id, NC_GLOBAL, name, &value), name);
    return value;
  }
  double Double(const char* name) {
    Expect(name, NC_DOUBLE);
    double value = 0;
    Check(nc_get_att_double(file.id, NC_GLOBAL, name, &value), name);
    return value;
  }
  float Float(const char* name) {
    Expect(name, NC_FLOAT);
    float value = 0;
    Check(nc_get_att_float(file.id, NC_GLOBAL, name, &value), name);
    return value;
  }
  unsigned Unsigned(const char* name) {
    Expect(name, NC_UINT);
    unsigned value = 0;
    Check(nc_get_att_uint(file.id, NC_GLOBAL, name, &value), name);
    return value;
  }
  std::string Text(int variable, const char* name) {
    std::size_t length = 0;
    nc_type type = NC_NAT;
    // Only character attributes are accepted, which is what the writer produces; a NetCDF-4 string
    // attribute counts as missing.
    if (nc_inq_att(file.id, variable, name, &type, &length) != NC_NOERR || type != NC_CHAR) {
      Fail(std::string("not a state of this layout: no text attribute ") + name);
    }
    std::string text(length, '\0');
    if (length > 0) Check(nc_get_att_text(file.id, variable, name, text.data()), name);
    return text;
  }
  // A variable of the given dimensions' lengths.
  int Variable(const char* name, std::initializer_list<std::size_t> lengths) {
    int id = -1;
    if (nc_inq_varid(file.id, name, &id) != NC_NOERR) Fail(std::string("not a state: no variable ") + name);
    int dimensions[NC_MAX_VAR_DIMS];
    int count = 0;
    Check(nc_inq_varndims(file.id, id, &count), name);
    if (count != int(lengths.size())) Fail(std::string("variable ") + name + " has other dimensions");
    Check(nc_inq_vardimid(file.id, id, dimensions), name);
    int k = 0;
    for (std::size_t expected : lengths) {
      std::size_t length = 0;
      Check(nc_inq_dimlen(file.id, dimensions[k++], &length), name);
      if (length != expected) Fail(std::string("variable ") + name + " has other dimensions");
    }
    return id;
  }
};

// Gives two answers: readable tells whether the file could be opened at all, the result whether it
// begins with the HDF5 signature. A file shorter than eight bytes is readable but does not match.
bool StartsLikeHdf5(const std::string& path, bool& readable) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  readable = file != nullptr;
  if (!file) return false;
  unsigned char head[8] = {};
  const std::size_t got = std::fread(head, 1, 8, file);
  std::fclose(file);
  static const unsigned char signature[8] = {0x89, 'H', 'D', 'F', '\r', '\n', 0x1a, '\n'};
  return got == 8 && std::memcmp(head, signature, 8) == 0;
}

}  // namespace

bool StateFilesBuilt() { return true; }

void WriteStateFile(const std::string& path, const RunState& state, const std::string& shown) {
  const std::string& name = shown.empty() ? path : shown;
  // The temporary file lies in the same folder as the final one, so the rename stays within one
  // file system and replaces an older state in a single step. A leftover of the same name is
  // removed first.
  const std::string temporary = path + ".partial";
  ::unlink(temporary.c_str());
  try {
    // If writing is left by an exception, the partial file is removed and the exception goes on to
    // the caller unchanged.
    WriteNetcdf(temporary, name, state);
  } catch (...) {
    ::unlink(temporary.c_str());
    throw;
  }
  // The data must reach the disk before the rename. In the other order a power failure could leave
  // the final name pointing to incomplete contents.
  if (!SyncToDisk(temporary) || std::rename(temporary.c_str(), path.c_str()) != 0) {
    // The reason is taken before unlink, which may itself change errno.
    const std::string reason = std::strerror(errno);
    ::unlink(temporary.c_str());
    Stop(name + " cannot be written: " + reason + ".");
  }
  // Syncing the folder makes the rename last through a power failure. Its result is not used,
  // since the state already stands under its name.
  SyncToDisk(FolderOf(path));  // the new name itself
}

RunState ReadStateFile(const std::string& path, const std::string& shown) {
  Reader r{shown.empty() ? path : shown, {}};
  bool readable = false;
  const bool hdf5 = StartsLikeHdf5(path, readable);
  // errno still comes from the failed fopen, because StartsLikeHdf5 returns at once in that case.
  if (!readable) Stop(r.path + ": cannot be opened: " + std::strerror(errno) + ".");
  QuietHdf5OnThisThread();
  const int opened = nc_open(path.c_str(), NC_NOWRITE, &r.file.id);
  if (opened != NC_NOERR) {
    r.file.id = -1;
    // The signature read beforehand separates two cases that look alike to nc_open: a NetCDF-4
    // file that was cut short or damaged, and a file of some other kind.
    if (hdf5) r.Fail("truncated or damaged: the netCDF library cannot open it");
    r.Fail("not a state file: not a netCDF-4 file");
  }
  if (!r.Has("runoff_state_layout")) r.Fail("not a state file: no attribute runoff_state_layout");
  const int layout = r.Int("runoff_state_layout");
  // Checked before any other attribute is read, so a state of another layout is reported as such
  // and not as one with a missing attribute.
  if (layout != kStateLayout) {
    r.Fail("a state of layout " + std::to_string(layout) + ", this program reads layout " +
           std::to_string(kStateLayout));
  }
  RunState state;
  RunIdentity& id = state.identity;
  state.day = r.Int("state_day");
  state.date = r.Text(NC_GLOBAL, "state_date");
  state.version = r.Text(NC_GLOBAL, "source");
  id.areaColumns = r.Int("area_columns");
  id.areaRows = r.Int("area_rows");
  id.areaSouthWestLongitude = r.Float("area_south_west_longitude");
  id.areaSouthWestLatitude = r.Float("area_south_west_latitude");
  r.Expect("cell_count", NC_INT64);
  long long cellCount = 0;
  r.Check(nc_get_att_longlong(r.file.id, NC_GLOBAL, "cell_count", &cellCount), "cell_count");
  id.cellCount = cellCount;
  id.cellChecksum = r.Unsigned("cell_checksum");
  id.timeStepSeconds = r.Int("time_step_seconds");
  id.spaceStep = r.Int("space_step");
  id.differenceWeight = r.Double("difference_weight");
  id.slopeManning = r.Double("slope_manning");
  id.hydraulicConductivity = r.Double("hydraulic_conductivity");
  id.soilDepth = r.Double("soil_depth");
  id.capillaryDepth = r.Double("capillary_depth");
  id.conductivityExponent = r.Double("conductivity_exponent");
  id.channelManning = r.Double("channel_manning");
  id.channelAreaThreshold = r.Int("channel_area_threshold");
  const unsigned valueChecksum = r.Unsigned("state_checksum");
  // These values size the buffers and scale the cell index below, so they are checked before use:
  // a negative cell count converted to size_t would ask for an enormous allocation.
  if (cellCount < 0 || id.spaceStep < 1 || id.areaColumns < 1 || id.areaRows < 1) r.Fail("impossible sizes");

  int attributes = 0;
  r.Check(nc_inq_natts(r.file.id, &attributes), "attributes");
  // Attributes that may be absent are found by going through all global ones. Notes keep the order
  // of the file, and 11 is the length of "checkpoint_".
  for (int a = 0; a < attributes; ++a) {
    char name[NC_MAX_NAME + 1] = {};
    r.Check(nc_inq_attname(r.file.id, NC_GLOBAL, a, name), "attributes");
    if (std::strncmp(name, "checkpoint_", 11) == 0) state.notes.emplace_back(name, r.Text(NC_GLOBAL, name));
    // The writer leaves this attribute out for the specified scheme; without it, id.scheme keeps
    // the value a new RunIdentity has. SchemeOfName answers an unknown name with a negative
    // number.
    if (std::strcmp(name, "scheme") == 0) {
      id.scheme = SchemeOfName(r.Text(NC_GLOBAL, name));
      if (id.scheme < 0) r.Fail("an unknown scheme");
    }
  }

  const std::size_t cells = std::size_t(cellCount);
  const std::size_t nodes = std::size_t(id.spaceStep) + 1;
  const int row = r.Variable("cell_row", {cells});
  const int column = r.Variable("cell_column", {cells});
  const int discharge = r.Variable("discharge", {cells, nodes});
  const int lateral = r.Variable("lateral_inflow", {cells});
  const int held = r.Variable("water_held", {cells});
  std::vector<int> rows(cells), columns(cells);
  // The nodes of one cell lie together: node n of cell p is at p * nodes + n, with node 0
  // upstream.
  state.discharge.resize(cells * nodes);
  state.lateralInflow.resize(cells);
  state.waterHeld.resize(cells);
  if (cells > 0) {
    r.Check(nc_get_var_int(r.file.id, row, rows.data()), "cell_row");
    r.Check(nc_get_var_int(r.file.id, column, columns.data()), "cell_column");
    r.Check(nc_get_var_double(r.file.id, discharge, state.discharge.data()), "discharge");
    r.Check(nc_get_var_double(r.file.id, lateral, state.lateralInflow.data()), "lateral_inflow");
    r.Check(nc_get_var_double(r.file.id, held, state.waterHeld.data()), "water_held");
  }
  state.cellIndex.resize(cells);
  for (std::size_t p = 0; p < cells; ++p) {
    // The row is widened before the multiplication, since a large area can exceed the int range:
    // 50000 * 50000 is 2.5 billion, above 2147483647.
    state.cellIndex[p] = std::int64_t(rows[p]) * id.areaColumns + columns[p];
  }
  // This has to wait until cellIndex has been rebuilt from rows and columns, because the checksum
  // covers the index and not the two variables stored in the file.
  if (ValueChecksum(state) != valueChecksum) r.Fail("damaged: its values fail their checksum");
  return state;
}

#endif

}  // namespace runoff
