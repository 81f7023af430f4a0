// prepare_pet [options] FILE... RUN_FOLDER: see --help.
#include <iostream>

#include "gdal_errors.h"
#include "pet_command_line.h"
#include "pet_preparation.h"

// Parses the arguments, answers a request other than Run before the raster library is started, and
// otherwise prepares the PET, logging to standard output; RunOptionMode's result becomes the exit
// status.
int main(int argc, char** argv) {
  const runoff::ProgramText& program = runoff::kPetProgram;
  return runoff::RunOptionMode(program, [&] {
    const runoff::PetOptions options = runoff::ParsePetArguments(runoff::MakeCommandLine(argc, argv));
    if (options.request != runoff::Request::Run) return runoff::ShowRequest(program, options.request);
    runoff::StartRasterLibrary();
    runoff::PreparePet(options, std::cout);
    return 0;
  });
}
