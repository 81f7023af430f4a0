/*
 * Settles matters between ranks with collective MPI calls, so every rank of the communicator must
 * enter each function, in the same order, or the others wait. AnyRankStopped first reduces a flag
 * and gathers the stop texts only when some rank has stopped.
 */
#include "rank_agreement.h"

namespace runoff {

std::vector<std::vector<char>> GatherOnRankZero(const std::vector<char>& mine, MPI_Comm comm) {
  int rank = 0, ranks = 1;
  MPI_Comm_rank(comm, &rank);
  MPI_Comm_size(comm, &ranks);
  const int size = int(mine.size());
  std::vector<int> sizes(std::size_t(ranks), 0);
  MPI_Gather(&size, 1, MPI_INT, sizes.data(), 1, MPI_INT, 0, comm);
  std::vector<int> offsets(std::size_t(ranks), 0);
  int total = 0;
  // Sizes 3, 0 and 2 give offsets 0, 3 and 3 and a total of 5. Off rank 0 the sizes stay zero.
  for (int r = 0; r < ranks; ++r) {
    offsets[std::size_t(r)] = total;
    total += sizes[std::size_t(r)];
  }
  std::vector<char> all(rank == 0 ? std::size_t(total) : 0);
  MPI_Gatherv(mine.data(), size, MPI_BYTE, all.data(), sizes.data(), offsets.data(), MPI_BYTE, 0, comm);
  std::vector<std::vector<char>> each;
  if (rank != 0) return each;
  for (int r = 0; r < ranks; ++r) {
    const char* first = all.data() + offsets[std::size_t(r)];
    each.emplace_back(first, first + sizes[std::size_t(r)]);
  }
  return each;
}

bool AnyRankStopped(const std::optional<RunStop>& stop, MPI_Comm comm, RunStop& chosen) {
  const int mine = stop ? 1 : 0;
  int any = 0;
  MPI_Allreduce(&mine, &any, 1, MPI_INT, MPI_MAX, comm);
  if (!any) return false;
  std::vector<char> text;
  if (stop) text.assign(stop->text.begin(), stop->text.end());
  // The leading flag byte tells a stop with an empty text from a rank that did not stop.
  text.insert(text.begin(), char(mine));
  const std::vector<std::vector<char>> texts = GatherOnRankZero(text, comm);
  if (stop) chosen = *stop;
  if (!stop) {
    for (const std::vector<char>& other : texts) {
      if (!other.empty() && other[0]) {
        chosen = RunStop{std::string(other.begin() + 1, other.end()), false};
        break;
      }
    }
  }
  return true;
}

int ShareStatus(int status, MPI_Comm comm) {
  MPI_Bcast(&status, 1, MPI_INT, 0, comm);
  return status;
}

}  // namespace runoff
