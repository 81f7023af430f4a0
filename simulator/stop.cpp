#include "stop.h"

#include <cstdlib>
#include <iostream>

void Stop(std::string_view message) {
  std::cout << message << std::endl;
  std::exit(1);
}

void StopWithText(std::string_view text) {
  std::cout << text << std::flush;
  std::exit(1);
}
