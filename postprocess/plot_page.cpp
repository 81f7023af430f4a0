/*
 * Starts and ends a PLplot page that goes to a PNG file; each BeginPngPage needs its EndPngPage to
 * finish the file.
 */
#include "plot_page.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <plplot.h>

#include "stop.h"

void BeginPngPage(const std::string& path, int width, int height) {
  // A plain open comes first, so that an unwritable path stops with the system's reason. It also
  // empties an existing file.
  std::FILE* probe = std::fopen(path.c_str(), "wb");
  if (probe == nullptr) Stop(path + " cannot be written: " + std::strerror(errno) + ".");
  std::fclose(probe);
  // PLplot needs device, file name, page size and background before plinit.
  plsdev("pngcairo");
  plsfnam(path.c_str());
  plspage(0, 0, width, height, 0, 0);
  plscolbg(255, 255, 255);
  plinit();
  plscol0(kWhite, 255, 255, 255);
  plscol0(kBlack, 0, 0, 0);
  plscol0(kSimulatedBlue, 31, 94, 185);
  plscol0(kObservedRed, 200, 40, 30);
  plscol0(kRainBlue, 140, 180, 225);
  plscol0(kGridGrey, 200, 200, 200);
  plscol0(kNoDataGrey, 215, 215, 215);
  plcol0(kBlack);
  pladv(0);
}

void EndPngPage() { plend(); }
