/*
 * Prints a message, holds the console until input arrives or ends, then exits with status 1.
 */
#include "stop_after_key.h"

#include <cstdlib>
#include <iostream>

void StopAfterKey(std::string_view message) {
  std::cout << message << std::endl;
  std::cout << std::endl;
  std::cout << "Program ends. Hit any key!" << std::endl;
  std::cin.get();
  std::exit(1);
}
