/*
 * Marks the cells that carry a stream, gives them Strahler orders in one pass along the flow, then
 * cuts the streams into reaches by walking down from each start cell. The marking and the walk
 * share NextStreamCell, so both follow the same downstream links. network.order has to list a cell
 * after the cells that drain into it, because a cell's order is final once it is visited.
 */
#include "stream_network.h"

#include "flow_directions.h"

namespace runoff {

namespace {

struct StreamCells {
  std::vector<std::uint8_t> isStream;
  std::vector<std::uint8_t> inflows;     // stream cells draining in (saturates at 8)
  std::vector<std::uint8_t> order;       // Strahler order per stream cell
  std::vector<std::uint8_t> fromOtherRiver;  // a stream cell of another river drains in
};

// Downstream stream cell of a stream cell, or -1.
std::int64_t NextStreamCell(const TerrainGrid& grid, const std::vector<std::uint8_t>& codes,
                            const StreamCells& streams, std::int64_t cell) {
  const int code = codes[static_cast<std::size_t>(cell)];
  // A cell without a direction ends the stream. Any other code has to lead to a cell inside the
  // grid, because the result indexes isStream directly.
  if (code == 0) return -1;
  const std::int64_t down = DownstreamIndex(grid, cell, code);
  return streams.isStream[static_cast<std::size_t>(down)] ? down : -1;
}

StreamCells FindStreamCells(const TerrainGrid& grid, const std::vector<std::uint8_t>& codes,
                            const FlowNetwork& network, const Basins& basins,
                            const std::vector<std::uint8_t>& listed, int minCells) {
  const std::size_t cells = static_cast<std::size_t>(CellCount(grid));
  StreamCells streams;
  streams.isStream.assign(cells, 0);
  streams.inflows.assign(cells, 0);
  streams.order.assign(cells, 0);
  streams.fromOtherRiver.assign(cells, 0);
  for (std::size_t at = 0; at < cells; ++at) {
    const std::int32_t river = basins.riverNumber[at];
    // River numbers of 0 or below and those past the end of listed are ruled out first, so the
    // lookup in listed stays in range.
    streams.isStream[at] = river > 0 && static_cast<std::size_t>(river) < listed.size() &&
                           listed[static_cast<std::size_t>(river)] && network.accumulation[at] >= minCells;
  }
  // Strahler orders along the flow: highest inflowing order and how many reach it.
  std::vector<std::uint8_t> highestIn(cells, 0);
  std::vector<std::uint8_t> timesHighest(cells, 0);
  for (std::int32_t cell : network.order) {
    const std::size_t at = static_cast<std::size_t>(cell);
    if (!streams.isStream[at]) continue;
    // No order has arrived at a source, so it gets 1. Inflows of orders 2, 2 and 1 give a highest
    // order of 2 reached twice, so 3; inflows of 2 and 1 stay at 2.
    streams.order[at] = highestIn[at] == 0 ? 1 : highestIn[at] + (timesHighest[at] >= 2 ? 1 : 0);
    const std::int64_t down = NextStreamCell(grid, codes, streams, cell);
    if (down < 0) continue;
    const std::size_t dat = static_cast<std::size_t>(down);
    if (streams.inflows[dat] < 8) ++streams.inflows[dat];
    if (basins.riverNumber[at] != basins.riverNumber[dat]) streams.fromOtherRiver[dat] = 1;
    // A higher order restarts the count at one, so ties between lower orders no longer matter.
    if (streams.order[at] > highestIn[dat]) {
      highestIn[dat] = streams.order[at];
      timesHighest[dat] = 1;
    } else if (streams.order[at] == highestIn[dat]) {
      ++timesHighest[dat];
    }
  }
  return streams;
}

// A source, a cell below a confluence, or the cell below another river's outlet.
bool StartsReach(const StreamCells& streams, std::size_t at) {
  return streams.isStream[at] && (streams.inflows[at] != 1 || streams.fromOtherRiver[at]);
}

}  // namespace

std::vector<StreamReach> TraceStreams(const TerrainGrid& grid, const std::vector<std::uint8_t>& codes,
                                      const FlowNetwork& network, const Basins& basins,
                                      const std::vector<std::uint8_t>& listed, int minCells) {
  const StreamCells streams = FindStreamCells(grid, codes, network, basins, listed, minCells);
  const std::size_t cells = static_cast<std::size_t>(CellCount(grid));
  std::vector<std::uint8_t> isStart(cells, 0);
  // Worked out for the whole grid beforehand, because a walk has to recognise the start of the
  // next reach.
  for (std::size_t at = 0; at < cells; ++at) isStart[at] = StartsReach(streams, at);
  const CellGeometry geometry = MakeCellGeometry(grid);
  std::vector<StreamReach> reaches;
  for (std::size_t at = 0; at < cells; ++at) {
    if (!isStart[at]) continue;
    StreamReach reach;
    reach.strahlerOrder = streams.order[at];
    reach.riverNumber = basins.riverNumber[at];
    std::int64_t cell = static_cast<std::int64_t>(at);
    double metres = 0.0;
    while (true) {
      reach.cells.push_back(static_cast<std::int32_t>(cell));
      // Overwritten at each own cell. The shared end cell added below leaves it alone, as its
      // accumulation includes the other inflows.
      reach.accumulation = network.accumulation[static_cast<std::size_t>(cell)];
      const std::int64_t next = NextStreamCell(grid, codes, streams, cell);
      if (next < 0) break;
      const int code = codes[static_cast<std::size_t>(cell)];
      metres += NeighbourDistance(geometry, static_cast<int>(cell / grid.columns), code);
      if (isStart[static_cast<std::size_t>(next)]) {
        // This cell also opens its own reach, so it appears in both, and the length includes the
        // step to its centre.
        reach.cells.push_back(static_cast<std::int32_t>(next));
        break;
      }
      cell = next;
    }
    reach.lengthKm = metres / 1000.0;
    // A lone stream cell at an outlet makes no line.
    if (reach.cells.size() >= 2) reaches.push_back(std::move(reach));
  }
  return reaches;
}

}  // namespace runoff
