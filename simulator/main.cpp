#include "simulator_command.h"

int main(int argc, char** argv) { return RunSimulatorProgram(argc, argv); }
