// Attributes of netCDF (and plain HDF5) files as the rain readers need them: texts
// (NC_CHAR or a single NC_STRING, trailing NULs dropped) and numbers, empty when the
// attribute is absent or of the other kind.
#pragma once

#include <string>
#include <vector>

namespace runoff {

bool HasAttribute(int ncid, int varid, const char* name);
std::string TextAttribute(int ncid, int varid, const char* name);
std::vector<double> NumberAttribute(int ncid, int varid, const char* name);

}  // namespace runoff
