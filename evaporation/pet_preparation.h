// prepare_pet's run: the run folder read (study area, and the rain grid and days
// when it has rain), the files opened and checked against each other and the rain,
// then input/pet.nc written hour by hour (pet_file.h).
//
// - product: the values are read, planned and regridded as rain is
//   (rain_products/), in mm h-1. ECMWF's fields count a flux towards the surface as
//   positive, so their evaporation is negative: their sign is turned, and what is
//   then negative (condensation) is written as 0 and counted. Any other product's
//   negative value beyond the file's rounding stops the run.
// - hargreaves: each UTC day's minimum and maximum of the temperatures stamped in
//   it, FAO-56 eq. 52, spread over the day's hours by the sun's elevation
//   (solar_radiation.h). Memory holds one day of the grid, whatever the period.
// Notes and the summary go to the log; every problem stops with a message naming
// the file and what was found, before pet.nc is touched.
#pragma once

#include <iosfwd>

#include "pet_command_line.h"

namespace runoff {

void PreparePet(const PetOptions& options, std::ostream& log);

}  // namespace runoff
