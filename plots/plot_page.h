// One PNG page drawn with PLplot's cairo driver ("pngcairo"), white, with the
// colours the tools share. PLplot keeps one drawing state per process: a page is
// begun, drawn and ended before the next begins.
#pragma once

#include <string>

namespace runoff {

// Colour map 0 entries set by BeginPngPage.
enum PlotColour : int {
  kWhite = 0,
  kBlack = 1,
  kSimulatedBlue = 2,
  kObservedRed = 3,
  kRainBlue = 4,
  kGridGrey = 5,
  kNoDataGrey = 6,
};

// The page is drawn under a temporary name beside path and renamed to path when it
// is ended, so that an earlier picture of that name stands until the new one is
// whole. Stops when path cannot be written (PLplot itself would end the process).
void BeginPngPage(const std::string& path, int width, int height);
void EndPngPage();

}  // namespace runoff
