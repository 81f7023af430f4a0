// discharge_extract: run inside the simulator's output folder; writes the hourly
// discharge series of one cell, chosen at the keyboard, to ./COLUMN-ROW_discharge.dat.
#include "discharge_extract.h"
#include "discharge_reader.h"
#include "parameter_prefix.h"
#include "stop.h"

#include <iostream>

namespace {

int ExtractSeries() {
  const ParameterPrefix prefix = ReadParameterPrefix(PrefixEcho::Extract);
  const CellChoice cell = AskForCell(prefix);
  DischargeStream discharge;
  if (!OpenDischargeResult(discharge)) Stop("Discharge data cannot open.");
  if (DischargeResultIsShort(discharge, prefix)) Stop("Discharge data is shorter than the run.");
  WriteSeries(discharge, prefix, cell);
  return 0;
}

}  // namespace

int main() { return RunUntilStop(std::cout, ExtractSeries); }
