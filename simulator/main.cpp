#include <iostream>

#include "simulation.h"
#include "stop.h"

int main() {
  return RunUntilStop(std::cout, [] { return RunSimulation(); });
}
