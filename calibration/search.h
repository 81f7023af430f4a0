// The search of a calibration, with NLopt's derivative-free methods over the unit
// box of the calibrated values (search_space.h): the starting point first, then a
// global method over the whole box, then a local method from the best point found.
// The search maximises a score and never asks for more simulations than its budget;
// a point asked for again is answered from memory, without a simulation. With the
// same seed and the same scores the same points are asked for, in the same order.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace runoff {

struct SearchSettings {
  std::string globalMethod = "GN_CRS2_LM";  // empty: none
  std::string localMethod = "LN_BOBYQA";    // empty: none
  int budget = 200;                         // simulations, the starting point included
  unsigned long seed = 1;
};

// "GLOBAL,LOCAL", "GLOBAL" or "LOCAL", each one of the methods AlgorithmsHelp names;
// a usage error (UsageError) on any other text.
void ParseAlgorithms(const std::string& text, SearchSettings& settings);
std::string AlgorithmsHelp();

enum class SearchPhase { Start, Global, Local };
const char* PhaseName(SearchPhase phase);

// Simulations planned for the global method, out of the budget after the start.
int GlobalBudget(const SearchSettings& settings, int valueCount);

// Scores one point of the unit box (higher is better); called once per simulation.
using ScoreFunction = std::function<double(const std::vector<double>& unitPoint, SearchPhase phase)>;

struct SearchOutcome {
  std::vector<double> best;  // unit point of the best score
  double bestScore = 0;
  int simulations = 0;
  int globalSimulations = 0;
  std::string notes;  // how the methods ended, when not by their budget
};

SearchOutcome RunSearch(const std::vector<double>& startUnit, const SearchSettings& settings,
                        const ScoreFunction& score);

}  // namespace runoff
