#include "search.h"

#include <algorithm>
#include <exception>
#include <map>
#include <nlopt.hpp>

#include "arguments.h"

namespace runoff {

namespace {

// Derivative-free methods that work on a box alone (no other method, no constraint).
const char* const kGlobalMethods[] = {"GN_CRS2_LM", "GN_DIRECT", "GN_DIRECT_L", "GN_DIRECT_L_RAND",
                                      "GN_ISRES", "GN_ESCH"};
const char* const kLocalMethods[] = {"LN_BOBYQA", "LN_NELDERMEAD", "LN_SBPLX", "LN_COBYLA",
                                     "LN_NEWUOA_BOUND", "LN_PRAXIS"};

template <std::size_t N>
bool Among(const std::string& name, const char* const (&names)[N]) {
  return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

// The global method takes three fifths of the simulations after the start: CRS2's
// first population alone is 10 (n + 1) points (60 for five values) and it needs about
// as many again to contract onto the best region, while BOBYQA builds its first model
// from 2n + 1 points and converges from a good start within a few dozen.
constexpr double kGlobalShare = 0.6;

struct SearchState {
  explicit SearchState(const ScoreFunction& f) : score(f) {}
  const ScoreFunction& score;
  std::map<std::vector<double>, double> known;  // every point simulated, and its score
  SearchPhase phase = SearchPhase::Start;
  int simulations = 0;
  int phaseLimit = 0;  // simulations allowed up to the end of this phase
  std::vector<double> best;  // the starting point until a score is known
  double bestScore = 0;
  bool scored = false;
  std::exception_ptr failure;  // of the score function, thrown again after the method
};

double Evaluate(SearchState& state, const std::vector<double>& point) {
  auto found = state.known.find(point);
  if (found != state.known.end()) return found->second;
  if (state.simulations >= state.phaseLimit) throw nlopt::forced_stop();
  const double value = state.score(point, state.phase);
  ++state.simulations;
  state.known.emplace(point, value);
  if (!state.scored || value > state.bestScore) {
    state.best = point;
    state.bestScore = value;
    state.scored = true;
  }
  return value;
}

double NloptObjective(const std::vector<double>& point, std::vector<double>&, void* data) {
  SearchState& state = *static_cast<SearchState*>(data);
  try {
    return Evaluate(state, point);
  } catch (const nlopt::forced_stop&) {
    throw;
  } catch (...) {
    state.failure = std::current_exception();
    throw nlopt::forced_stop();
  }
}

void RunPhase(SearchState& state, const std::string& method, SearchPhase phase, int limit,
              double initialStep, std::string& notes) {
  const std::size_t n = state.best.size();
  state.phase = phase;
  state.phaseLimit = limit;
  if (state.simulations >= limit) return;
  nlopt::opt opt(method.c_str(), unsigned(n));
  opt.set_lower_bounds(std::vector<double>(n, 0.0));
  opt.set_upper_bounds(std::vector<double>(n, 1.0));
  opt.set_max_objective(NloptObjective, &state);
  // Points answered from memory count for NLopt too; the simulations are bounded by
  // the phase's limit, this only ends a method that keeps asking for known points.
  opt.set_maxeval(4 * (limit - state.simulations) + 2 * int(n) + 2);
  opt.set_xtol_abs(1e-7);
  if (initialStep > 0) opt.set_initial_step(initialStep);
  std::vector<double> x = state.best;
  double value = 0;
  try {
    const nlopt::result result = opt.optimize(x, value);
    if (result != nlopt::MAXEVAL_REACHED) {
      notes += std::string(method) + " ended after converging (" + nlopt_result_to_string(nlopt_result(result)) + ").\n";
    }
  } catch (const nlopt::forced_stop&) {
    // the phase's simulations are used up
  } catch (const nlopt::roundoff_limited&) {
    notes += method + " ended, limited by roundoff.\n";
  } catch (const std::exception& failure) {
    notes += method + " ended: " + failure.what() + ".\n";
  }
  if (state.failure) std::rethrow_exception(state.failure);
}

}  // namespace

void ParseAlgorithms(const std::string& text, SearchSettings& settings) {
  const std::size_t comma = text.find(',');
  const std::string first = text.substr(0, comma);
  const std::string second = comma == std::string::npos ? "" : text.substr(comma + 1);
  settings.globalMethod.clear();
  settings.localMethod.clear();
  if (Among(first, kGlobalMethods)) {
    settings.globalMethod = first;
    if (!second.empty() || comma != std::string::npos) {
      if (!Among(second, kLocalMethods)) {
        FailUsage("--algorithm: '" + second + "' is no local method.");
      }
      settings.localMethod = second;
    }
  } else if (Among(first, kLocalMethods) && comma == std::string::npos) {
    settings.localMethod = first;
  } else {
    FailUsage("--algorithm: '" + text + "' is not GLOBAL,LOCAL, GLOBAL or LOCAL of the methods.");
  }
}

std::string AlgorithmsHelp() {
  // Lines that go on with the text of --algorithm, in its column.
  const std::string column(24, ' ');
  std::string text = column + "global:";
  for (const char* name : kGlobalMethods) text += std::string(" ") + name;
  text += ";\n" + column + "local:";
  for (const char* name : kLocalMethods) text += std::string(" ") + name;
  return text + "\n";
}

const char* PhaseName(SearchPhase phase) {
  switch (phase) {
    case SearchPhase::Start: return "start";
    case SearchPhase::Global: return "global";
    case SearchPhase::Local: return "local";
  }
  return "";
}

int GlobalBudget(const SearchSettings& settings, int valueCount) {
  (void)valueCount;
  const int after = std::max(0, settings.budget - 1);
  if (settings.globalMethod.empty()) return 0;
  if (settings.localMethod.empty()) return after;
  return int(after * kGlobalShare + 0.5);
}

SearchOutcome RunSearch(const std::vector<double>& startUnit, const SearchSettings& settings,
                        const ScoreFunction& score) {
  SearchState state(score);
  state.best = startUnit;
  nlopt::srand(settings.seed);
  state.phaseLimit = std::min(1, settings.budget);
  Evaluate(state, startUnit);
  SearchOutcome outcome;
  const int globalLimit = 1 + GlobalBudget(settings, int(startUnit.size()));
  if (!settings.globalMethod.empty()) {
    RunPhase(state, settings.globalMethod, SearchPhase::Global, globalLimit, 0, outcome.notes);
  }
  outcome.globalSimulations = state.simulations - 1;
  if (!settings.localMethod.empty()) {
    // From a global method's best point a smaller first step than the default quarter
    // of the box keeps the local method near it.
    const double step = settings.globalMethod.empty() ? 0 : 0.05;
    RunPhase(state, settings.localMethod, SearchPhase::Local, settings.budget, step, outcome.notes);
  }
  outcome.best = state.best;
  outcome.bestScore = state.bestScore;
  outcome.simulations = state.simulations;
  return outcome;
}

}  // namespace runoff
