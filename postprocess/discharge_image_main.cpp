// discharge_image: one picture per simulated hour (image_command.h).
#include "image_command.h"

int main(int argc, char** argv) { return runoff::RunImageProgram(argc, argv); }
