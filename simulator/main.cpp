#include "simulation.h"

int main() { return RunSimulation(); }
