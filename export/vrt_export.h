// GDAL virtual rasters over the raw result files, so that GDAL and QGIS open them
// without a copy: one float32 band per frame (hour or day), its period as the band's
// description, north up through a negative line offset (each band starts at the last
// stored row of its frame, the northernmost, and steps back one row per line),
// EPSG:4326 and no data -9999. The raw file is named relative to the VRT, so that a
// run folder can be moved as a whole.
#pragma once

#include <string>

#include "export_run.h"

namespace runoff {

// The path of rawFile as seen from folder.
std::string PathFromFolder(const std::string& rawFile, const std::string& folder);

// Writes vrtPath (any name, in the folder the VRT will keep) over the raw file of
// kind, which rawFromVrt names relative to that folder.
void WriteResultVrt(const FinishedRun& run, ResultKind kind, const std::string& vrtPath,
                    const std::string& rawFromVrt);

}  // namespace runoff
