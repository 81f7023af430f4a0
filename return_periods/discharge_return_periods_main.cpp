// discharge_return_periods [options] RUN_FOLDER: the discharge of each return period
// of every cell of a long run; see --help.
#include "return_period_command.h"

int main(int argc, char** argv) { return runoff::RunReturnPeriodsProgram(argc, argv); }
