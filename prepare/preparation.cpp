/*
 * Carries out the three preparation commands: building a run folder from an elevation model,
 * preparing its rain, and writing an example storm. Basin preparation reads its inputs first, then
 * passes one PreparedRun through network derivation, basin numbering, stream tracing and writing,
 * and each stage fills fields that later ones read. Empty vectors in that struct carry meaning: no
 * codes means directions must be computed, and no outlets means all basins are wanted. The rain
 * and storm commands start from an existing param-event.dat, because its first four values define
 * the study area. Unusable input ends in Stop, which must not return.
 */
#include "preparation.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "basins.h"
#include "depression_breach.h"
#include "depression_fill.h"
#include "example_storm.h"
#include "flat_drainage.h"
#include "flow_accumulation.h"
#include "flow_directions.h"
#include "geotiff_output.h"
#include "outlets.h"
#include "parameter_maps.h"
#include "parameter_file.h"
#include "program_version.h"
#include "progress.h"
#include "rain_cover.h"
#include "rain_file.h"
#include "rain_preparation.h"
#include "raster_io.h"
#include "run_folder.h"
#include "run_parameters_text.h"
#include "stop.h"
#include "stream_network.h"
#include "vector_output.h"

namespace runoff {

namespace {

// Formats with a fixed number of decimals for console text, so Fixed(31.5, 6) gives "31.500000".
// Text beyond 63 characters would be cut by the buffer size, not written past it.
std::string Fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// "column C, row R" counted from 1 at the west and at the south.
std::string CellPlace(const TerrainGrid& grid, std::int64_t index) {
  // Cells are stored row by row from the north-west, while the printed row counts from the south.
  // With 10 columns and 5 rows, index 23 is row 2 and column 3 from zero, printed as column 4, row
  // 3.
  const int row = static_cast<int>(index / grid.columns);
  const int column = static_cast<int>(index % grid.columns);
  return "column " + std::to_string(column + 1) + ", row " + std::to_string(grid.rows - row) +
         " (counted from 1 at the west and at the south)";
}

// Gives the words of param-event.dat as text, so that untouched values can be written back as they
// were read. An empty result means that the file could not be read and mustExist was false;
// callers take it as "no earlier preparation". A file that is present but too short stops the run
// in both modes.
std::vector<std::string> ReadParameterFile(const std::string& runFolder, bool mustExist) {
  const std::string path = runFolder + "/param-event.dat";
  std::vector<std::string> words;
  if (!ReadParameterWords(path, words)) {
    if (mustExist) Stop("Cannot read " + path + "; prepare the basin first (prepare_basin)");
    return {};
  }
  // Extra words beyond the needed count are accepted and kept in the result.
  if (words.size() < kParameterCount) {
    Stop(path + " holds " + std::to_string(words.size()) + " values; " +
         std::to_string(kParameterCount) + " are needed" +
         (mustExist ? "" : " (remove it to start from the defaults)"));
  }
  return words;
}

// Positions count from 1, as in the file's description, so value 21 is words[20]. The caller must
// have checked that the list is long enough; path serves the error message alone.
double ParameterNumber(const std::vector<std::string>& words, int number, const std::string& path) {
  const std::string& word = words[static_cast<std::size_t>(number - 1)];
  double value = 0.0;
  auto result = std::from_chars(word.data(), word.data() + word.size(), value);
  // The whole word has to be consumed: "12abc" parses as 12 but stops early and is refused. "nan"
  // and "inf" do count as numbers here, so callers must test ranges themselves.
  if (result.ec == std::errc{} && result.ptr == word.data() + word.size()) return value;
  Stop(path + ": value " + std::to_string(number) + " (\"" +
       words[static_cast<std::size_t>(number - 1)] + "\") is not a number");
}

// Outer edges in degrees, not cell centres. StudyArea fills the members by position, so their
// order matters.
struct AreaEdges {
  double west, south, east, north;
};

// Derives the far edges from the cell counts: 120 columns of 30 arc seconds span one degree, so a
// west edge of 10 gives an east edge of 11.
AreaEdges StudyArea(const std::vector<std::string>& words, const std::string& path) {
  const double columns = ParameterNumber(words, 1, path);
  const double rows = ParameterNumber(words, 2, path);
  const double west = ParameterNumber(words, 3, path);
  const double south = ParameterNumber(words, 4, path);
  // The condition is negated so that a NaN count, which fails every comparison, stops here as
  // well.
  if (!(columns >= 1 && rows >= 1)) Stop(path + ": the study area has no cells");
  return {west, south, west + columns * kThirtyArcSeconds, south + rows * kThirtyArcSeconds};
}

// The cells of the requested outlets; stops on an outlet it cannot use.
std::vector<std::int64_t> LocateOutlets(const TerrainGrid& grid, const std::vector<OutletPoint>& points) {
  std::vector<std::int64_t> cells;
  for (std::size_t n = 0; n < points.size(); ++n) {
    std::string reason;
    // LocateOutlet gives a negative cell for a point it cannot use and puts the cause into reason,
    // which becomes the middle of the message.
    cells.push_back(LocateOutlet(grid, points[n], reason));
    if (cells.back() < 0) {
      Stop("Outlet " + std::to_string(n + 1) + " (" + ShortestText(points[n].longitude) + "," +
           ShortestText(points[n].latitude) + ") " + reason + " (west " + Fixed(grid.westLongitude, 6) +
           ", east " + Fixed(grid.westLongitude + grid.columns * grid.cellSize, 6) + ", south " +
           Fixed(SouthLatitude(grid), 6) + ", north " + Fixed(grid.northLatitude, 6) + ")");
    }
  }
  // Cell n belongs to points[n]; SnapOutlets keeps this order, and the outlet numbers in messages
  // come from it.
  return cells;
}

// Moves each located outlet by SnapOutlet, within the limit snapCells, and stops when two of them
// end in one cell. It needs the finished accumulation, so it runs after DeriveNetwork, whereas
// LocateOutlets can run before it.
std::vector<std::int64_t> SnapOutlets(const TerrainGrid& grid, const FlowNetwork& network,
                                      const std::vector<std::int64_t>& located, int snapCells) {
  std::vector<std::int64_t> cells;
  for (std::size_t n = 0; n < located.size(); ++n) {
    cells.push_back(SnapOutlet(grid, network, located[n], snapCells));
    // Duplicates are looked for after snapping, since two outlets given in different cells may be
    // moved to the same one. Comparing with the earlier outlets alone is enough to test each pair
    // once.
    for (std::size_t m = 0; m < n; ++m) {
      if (cells[m] == cells[n]) {
        Stop("Outlets " + std::to_string(m + 1) + " and " + std::to_string(n + 1) + " both lie at " +
             CellPlace(grid, cells[n]) + "; give outlets in distinct cells");
      }
    }
    std::cout << "Outlet " << n + 1 << ": " << CellPlace(grid, cells[n]) << ", "
              << network.accumulation[static_cast<std::size_t>(cells[n])] << " cells above it";
    if (cells[n] != located[n]) std::cout << "; moved from " << CellPlace(grid, located[n]);
    std::cout << std::endl;
  }
  return cells;
}

// The channel threshold, value 21 of the parameters, as the default stream size.
int ChannelThreshold(const std::vector<std::string>& parameters, const std::string& path) {
  const double threshold = ParameterNumber(parameters, 21, path);
  // Fractions are cut off, so 12.7 becomes 12. Values below 1, NaN and values too large for an int
  // give 1; the range is tested first because converting such a double to int is undefined.
  return threshold >= 1 && threshold < 2147483647.0 ? static_cast<int>(threshold) : 1;
}

// A contact with a count of zero is passed over before its firstCell is used, so that member
// matters just for rivers that do touch an edge or a gap.
void ReportEdgeContacts(const TerrainGrid& grid, const std::vector<EdgeContact>& contacts) {
  for (const EdgeContact& contact : contacts) {
    if (contact.cells == 0) continue;
    std::cout << "Note: river " << contact.riverNumber << " may be cut off: " << contact.cells
              << " of its cells lie on the grid's edge or next to no data, the first at "
              << CellPlace(grid, contact.firstCell) << std::endl;
  }
}

// Writes its findings to the given stream instead of standard output, which lets PrepareBasin hold
// them back until the other inputs have been read too. The sink raster is read second because it
// is matched to the grid.
TerrainGrid ReadTerrain(const BasinOptions& options, std::ostream& console) {
  std::string warpNote;
  TerrainGrid grid = ReadElevationModel(options.demPath, options.resample, &warpNote);
  const std::int64_t withData = CellsWithData(grid);
  // Later steps count on at least one basin; ReportBasins, for one, takes the first summary
  // without testing for an empty list.
  if (withData == 0) Stop(options.demPath + " has no cell with data");
  console << "Elevation model " << options.demPath << ": " << grid.columns << " x " << grid.rows
            << " cells of 30\", west " << Fixed(grid.westLongitude, 6) << ", south "
            << Fixed(SouthLatitude(grid), 6) << ", " << withData << " with data" << std::endl;
  if (!warpNote.empty()) console << "Resampled: " << warpNote << std::endl;
  if (!options.sinksPath.empty()) {
    grid.isSink = ReadSinkRaster(options.sinksPath, grid);
    console << "Sinks " << options.sinksPath << ": "
              << std::count(grid.isSink.begin(), grid.isSink.end(), std::uint8_t{1})
              << " cells with elevation kept as outlets" << std::endl;
  }
  return grid;
}

// The directions of --directions, or none.
std::vector<std::uint8_t> ReadDirections(const BasinOptions& options, const TerrainGrid& grid,
                                         std::ostream& console) {
  // The empty result tells DeriveNetwork to compute the directions from the elevations.
  if (options.directionsPath.empty()) return {};
  DirectionRaster raster = ReadDirectionRaster(options.directionsPath, grid);
  ImportedDirections imported = ImportDirections(grid, raster.values, raster.hasValue, options.codes);
  // One bad cell is enough to stop; the message gives the total and describes the first one, which
  // either has no value or holds a value that is no code of the chosen convention.
  if (imported.badCells > 0) {
    const char* convention = options.codes == DirectionCodes::Esri ? "esri" : "system";
    Stop(options.directionsPath + ": " + std::to_string(imported.badCells) +
         " cells with elevation have no " + convention + " direction code; the first, at " +
         CellPlace(grid, imported.firstBadCell) + ", " +
         (imported.firstBadMissing ? std::string("has no value")
                                   : "holds " + std::to_string(imported.firstBadValue)));
  }
  console << "Directions " << options.directionsPath << ": " << imported.outwardCells
            << " codes that pointed off the grid or into no data are now 0" << std::endl;
  // The vector is a member of a local object, so a plain return would copy it; the move hands over
  // its storage.
  return std::move(imported.codes);
}

// A basin prepared in memory, ready to be written.
struct PreparedRun {
  TerrainGrid grid;
  // One direction code per cell, either imported before DeriveNetwork runs or computed by it.
  std::vector<std::uint8_t> codes;
  FlowNetwork network;
  Basins basins;
  std::vector<std::int64_t> outlets;  // empty: every basin of the model
  std::vector<std::uint8_t> listed;   // per river number: in the river list
  // Smallest basin that enters the river list; it stays 1 when outlets are given.
  int minCells = 1;
  std::vector<EdgeContact> contacts;  // with outlets
};

// Breaching, filling, directions, flats and accumulation.
void DeriveNetwork(const BasinOptions& options, PreparedRun& run, Progress& progress) {
  // Breaching has to come first: after filling there would be no depressions left to cut through.
  // Filling then deals with those that breaching leaves, for instance when breachLength is too
  // short.
  if (options.breach) BreachDepressions(run.grid, options.breachLength, &progress);
  FillDepressions(run.grid, &progress);
  // Imported directions replace both steps below, though the elevations are still breached and
  // filled. DrainFlats needs the steepest-descent codes, as it completes them where the ground is
  // level.
  if (run.codes.empty()) {
    run.codes = SteepestDescentDirections(run.grid, &progress);
    DrainFlats(run.grid, run.codes, &progress);
  }
  // Runs once the codes are final, because the counts follow them cell by cell.
  run.network = AccumulateFlow(run.grid, run.codes, &progress);
  // A negative loopCell means that no loop was found. The test stands before basins are numbered
  // and streams traced, as both follow the same codes.
  if (run.network.loopCell >= 0) {
    Stop("The flow directions form a loop through " + CellPlace(run.grid, run.network.loopCell));
  }
}

// Chooses between all basins of the model and those above requested outlets. In the first case
// run.outlets stays empty, and WriteRun and ReportBasins tell the two cases apart by that.
void NumberBasins(const BasinOptions& options, const std::vector<std::int64_t>& located,
                  PreparedRun& run, Progress& progress) {
  if (located.empty()) {
    run.basins = DelineateBasins(run.grid, run.codes, run.network, &progress);
    run.minCells = options.minCells;
  } else {
    run.outlets = SnapOutlets(run.grid, run.network, located, options.snapCells);
    run.basins = BasinsAboveOutlets(run.grid, run.codes, run.network, run.outlets);
    // A requested basin is listed however small it is, so options.minCells has no effect with
    // outlets.
    run.minCells = 1;
    run.contacts = EdgeContacts(run.grid, run.basins, run.outlets);
  }
  // Indexed directly by river number, hence one entry more than there are basins: three basins
  // give entries 0 to 3. A river number above the number of summaries would write past the end.
  run.listed.assign(run.basins.summaries.size() + 1, 0);
  for (const BasinSummary& basin : run.basins.summaries) {
    // Stores exactly 0 or 1; ReportBasins adds the entries up to count the listed rivers.
    run.listed[static_cast<std::size_t>(basin.riverNumber)] = basin.cells >= run.minCells;
  }
}

// The maps of the options, checked against the run's values of the parameters they
// leave alone (the existing param-event.dat, or the defaults).
ParameterMaps ReadParameterMaps(const BasinOptions& options, const TerrainGrid& grid,
                                const std::vector<std::string>& existing, std::ostream& console) {
  // Without map options the result has no values, which makes WriteRun delete a map file left in
  // the folder.
  if (!options.maps.Any()) return {};
  ParameterMaps maps = BuildParameterMaps(options.maps, grid, console);
  const std::vector<std::string> words = existing.empty() ? DefaultParameterValues(grid) : existing;
  double runValues[kMapParameterCount];
  for (int p = 0; p < kMapParameterCount; ++p) {
    // Entry p of runValues stands for entry p of kMapParameters, whose valueNumber is the position
    // counted from 1 in the parameter file.
    runValues[p] = ParameterNumber(words, kMapParameters[p].valueNumber, options.runFolder + "/param-event.dat");
  }
  // PrepareBasin calls this before the long computations, so a value out of range stops the run
  // early.
  CheckParameterRanges(maps, grid, runValues);
  return maps;
}

// Writes the results into the run folder. The run must be complete by now: network, basins, listed
// flags and, with outlets, the edge contacts.
void WriteRun(const BasinOptions& options, const PreparedRun& run, const std::vector<std::string>& parameters,
              const std::vector<StreamReach>& reaches, bool keptParameters, const ParameterMaps& maps,
              Progress& progress) {
  BeginStage(&progress, "Writing " + options.runFolder, 0);
  // Holds pointers into run, not copies, so it must not outlive this call.
  const PreparedBasin prepared{&run.grid, &run.codes, &run.network, &run.basins};
  WriteTopoData(options.runFolder, prepared, run.minCells);
  // A map of an earlier preparation would describe cells that are gone.
  const std::string mapsPath = options.runFolder + "/" + kParameterMapsFile;
  if (!maps.values.empty()) {
    WriteParameterMaps(mapsPath, run.grid, maps);
  } else {
    std::error_code error;
    // The overload with an error_code does not throw, and a folder without such a file is the
    // ordinary case.
    std::filesystem::remove(mapsPath, error);
  }
  SaveTextFile(options.runFolder + "/param-event.dat", FormatParameterFile(parameters));
  const std::string topo = options.runFolder + "/topoData/";
  WriteStreamNetwork(topo + "streams.gpkg", run.grid, reaches);
  WriteBasinOutlines(topo + "basins.gpkg", run.grid, run.basins, run.listed);
  if (options.geotiff) WriteGeoTiffCopies(options.runFolder, prepared);
  // Edge contacts are worked out just for requested outlets, so a run over all basins writes no
  // edgeCells.dat.
  if (!run.outlets.empty()) {
    SaveTextFile(topo + "edgeCells.dat", FormatEdgeContacts(run.grid, run.contacts));
  }
  EndStage(&progress, keptParameters ? "kept values 5 to 22 of param-event.dat"
                                     : "param-event.dat with the default parameters");
}

// A kept rain grid of another area would feed the new one the rain of its edge.
void ReportRainCover(const std::string& parameterPath) {
  // Reads back the file that WriteRun has saved, so it must be called after it. The runoff::
  // prefix is needed: without it, lookup would stop at this file's own helper of the same name,
  // which takes other arguments.
  const ParameterReading reading = runoff::ReadParameterFile(parameterPath, kParameterCount, RealValues::AsDeclared);
  const RainCover cover = MeasureRainCover(ToRunParameters(reading));
  if (cover.uncovered == 0) return;
  std::cout << "Note: " << RainCoverText(cover)
            << "; write the rain of this area with prepare_rain or make_storm." << std::endl;
}

// The model's area (that of the river list and of every tool after the simulator)
// first, the spherical one of all the basin's cells beside it, each named.
std::string BasinAreas(const BasinSummary& basin) {
  return "model area " + Fixed(basin.modelAreaSquareKm, 1) + " km2 (spherical area " +
         Fixed(basin.areaSquareKm, 1) + " km2)";
}

void ReportBasins(const BasinOptions& options, const PreparedRun& run) {
  const std::vector<BasinSummary>& summaries = run.basins.summaries;
  if (run.outlets.empty()) {
    int listed = 0;
    // The flags are 0 or 1, so their sum is the number of listed basins.
    for (std::uint8_t inList : run.listed) listed += inList;
    std::cout << "River list: " << listed << " of " << summaries.size() << " basins have "
              << options.minCells << " cells or more" << std::endl;
    // The text calls this basin the largest, so it relies on DelineateBasins putting the largest
    // first. A change of that order would make the line wrong without any error.
    const BasinSummary& largest = summaries.front();
    std::cout << "Largest basin: river " << largest.riverNumber << ", " << largest.cells << " cells, "
              << BasinAreas(largest) << ", gauge cell at column " << largest.gaugeColumn << ", row "
              << largest.gaugeRow << std::endl;
    return;
  }
  std::cout << "River list: the " << run.outlets.size() << " basins above the outlets" << std::endl;
  for (const BasinSummary& basin : summaries) {
    std::cout << "River " << basin.riverNumber << ": " << basin.cells << " cells, " << BasinAreas(basin)
              << ", gauge cell at column " << basin.gaugeColumn << ", row " << basin.gaugeRow << std::endl;
  }
  ReportEdgeContacts(run.grid, run.contacts);
}

}  // namespace

// Runs the basin preparation in a fixed order: read and check the inputs, compute, write, report.
// Checks that need no computed network come first, so that a mistake in the options does not
// surface after a long computation.
void PrepareBasin(const BasinOptions& options) {
  // What the inputs say is shown once all of them are read, so that a bad input
  // leaves standard output empty.
  std::ostringstream inputs;
  // Taken into memory at the start because WriteRun later overwrites this file.
  std::vector<std::string> existing = ReadParameterFile(options.runFolder, false);
  PreparedRun run;
  run.grid = ReadTerrain(options, inputs);
  // Points outside the usable grid are found here, but snapping waits for the accumulation in
  // NumberBasins.
  const std::vector<std::int64_t> located = LocateOutlets(run.grid, options.outlets);
  run.codes = ReadDirections(options, run.grid, inputs);
  const ParameterMaps maps = ReadParameterMaps(options, run.grid, existing, inputs);
  std::cout << ProgramVersionLine(kBasinProgram.name) << '\n' << inputs.str() << std::flush;

  Progress progress;
  DeriveNetwork(options, run, progress);
  NumberBasins(options, located, run, progress);

  std::vector<std::string> parameters = DefaultParameterValues(run.grid);
  // With an earlier file, the study area is set to the new grid and the other values carry over;
  // otherwise the defaults for this grid stand.
  if (!existing.empty()) {
    SetStudyArea(existing, run.grid);
    parameters = existing;
  }
  // An explicit stream size wins. With streamCells at 0 and value 21 at 50, streams start at 50
  // cells.
  const int streamCells = options.streamCells > 0
                              ? options.streamCells
                              : ChannelThreshold(parameters, options.runFolder + "/param-event.dat");
  BeginStage(&progress, "Stream network", 0);
  const std::vector<StreamReach> reaches =
      TraceStreams(run.grid, run.codes, run.network, run.basins, run.listed, streamCells);
  EndStage(&progress, std::to_string(reaches.size()) + " reaches of " + std::to_string(streamCells) +
                          " cells or more");

  // Writing begins after the last computation, so a loop in the directions or two outlets in one
  // cell stops the run before the old results are replaced.
  WriteRun(options, run, parameters, reaches, !existing.empty(), maps, progress);
  ReportBasins(options, run);
  // Kept rain values may belong to the previous area, so they are compared with the new one.
  if (!existing.empty()) ReportRainCover(options.runFolder + "/param-event.dat");
}

// Takes the study area from param-event.dat and hands all its words on, since PrepareRunRain
// replaces the rain-grid values and writes the others back unchanged. The area is computed before
// the words are moved away.
void PrepareRain(const RainOptions& options) {
  const std::string parameterPath = options.runFolder + "/param-event.dat";
  std::vector<std::string> words = ReadParameterFile(options.runFolder, true);
  const AreaEdges area = StudyArea(words, parameterPath);
  PrepareRunRain(options, std::move(words),
                 {area.west, area.south, area.east, area.north, kThirtyArcSeconds}, parameterPath);
}

// Uses param-event.dat just for the position and size of the study area and does not change it.
// The storm goes to stackPath as a rain stack, which prepare_rain can then read.
void MakeStorm(const StormOptions& options) {
  const std::string parameterPath = options.runFolder + "/param-event.dat";
  std::vector<std::string> words = ReadParameterFile(options.runFolder, true);
  const AreaEdges edges = StudyArea(words, parameterPath);
  RainStack stack =
      MakeExampleStorm({edges.west, edges.south, edges.east, edges.north}, options.spacing, options.days);
  WriteRainStack(options.stackPath, stack);
  // Starting from 0 gives a peak of 0 for an empty stack, and a NaN value would not replace the
  // peak, as its comparison is false.
  float peak = 0.0f;
  for (float value : stack.values) peak = std::max(peak, value);
  std::cout << "Wrote " << options.stackPath << ": " << stack.columns << " x " << stack.rows
            << " points, " << stack.hours << " hours, at most " << ShortestText(peak) << " mm/h"
            << std::endl;
}

}  // namespace runoff
