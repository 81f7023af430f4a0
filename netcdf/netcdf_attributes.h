// Attributes of netCDF (and plain HDF5) files as every reader takes them: texts
// (NC_CHAR or a single NC_STRING, trailing NULs dropped) and numbers, empty when the
// attribute is absent or of the other kind; and a text attribute written, its
// status given back so that each writer reports a failure its own way.
#pragma once

#include <string>
#include <vector>

namespace runoff {

bool HasAttribute(int ncid, int varid, const char* name);
std::string TextAttribute(int ncid, int varid, const char* name);
std::vector<double> NumberAttribute(int ncid, int varid, const char* name);

// nc_put_att_text of the whole text (no trailing NUL): the library's status.
int PutTextAttribute(int ncid, int varid, const char* name, const std::string& text);

}  // namespace runoff
