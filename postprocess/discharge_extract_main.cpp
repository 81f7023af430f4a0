// discharge_extract: the hourly discharge series of grid cells (extract_command.h).
#include "extract_command.h"

int main(int argc, char** argv) { return runoff::RunExtractProgram(argc, argv); }
