// discharge_image: run inside the simulator's output folder; writes one picture per
// simulated hour into ./image/.
#include <iostream>

#include "discharge_image.h"
#include "discharge_reader.h"
#include "parameter_prefix.h"
#include "stop.h"

namespace {

int DrawPictures() {
  const ParameterPrefix prefix = ReadParameterPrefix(PrefixEcho::Image);
  DischargeStream discharge;
  if (!OpenDischargeResult(discharge)) Stop("Discharge data cannot open.");
  if (prefix.Max_time_counter > kMaximumPictureHours) Stop("Max_time_counter exceeds 10000!");
  if (DischargeResultIsShort(discharge, prefix)) Stop("Discharge data is shorter than the run.");
  const DisplayRange range = ChooseDisplayRange(discharge, prefix);
  if (!OpenDischargeResult(discharge)) StopAfterKey("Discharge data cannot open.");
  DrawHours(discharge, prefix, range);
  CloseDischargeResult(discharge);
  std::cout << std::endl;
  std::cout << "Program ends!" << std::endl;
  return 0;
}

}  // namespace

int main() { return RunUntilStop(std::cout, DrawPictures); }
