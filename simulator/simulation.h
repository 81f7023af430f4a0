// The simulator program: its phases from the parameter file to the result files,
// run in the folder that holds param-event.dat, topoData/, input/ and output/.
#pragma once

// Runs every phase; returns the exit status of a complete run (0). Early stops end
// the program with status 1 from inside.
int RunSimulation();
