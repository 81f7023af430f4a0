// A discharge map drawn with PLplot (PNG through the cairo driver): the cells as an
// image on longitude and latitude axes, kept at the ground's proportions (a degree
// of longitude is cos(latitude) of a degree of latitude), cells without data in
// grey, a colour bar labelled in m3/s, and the title.
#pragma once

#include <string>

#include "map_picture.h"

namespace runoff {

// Picture size in pixels for the study area's shape.
void MapPictureSize(const MapPicture& map, int& width, int& height);

// Stops when the file cannot be written.
void DrawDischargeMap(const std::string& path, const MapPicture& map);

}  // namespace runoff
