// runoff_ensemble [options] --thresholds FILE RAIN RUN_FOLDER: the chance of each
// cell exceeding its return levels under an ensemble rain forecast; see --help.
#include "ensemble_command.h"

int main(int argc, char** argv) { return runoff::RunEnsembleProgram(argc, argv); }
