/*
 * The readers first ask for an attribute's type and length, then fetch the value in the way that
 * type needs. Any failure gives an empty result, so a caller cannot tell an absent attribute from
 * an empty or unreadable one without HasAttribute.
 */
#include "netcdf_attributes.h"

#include <netcdf.h>

namespace runoff {

bool HasAttribute(int ncid, int varid, const char* name) {
  return nc_inq_attid(ncid, varid, name, nullptr) == NC_NOERR;
}

std::string TextAttribute(int ncid, int varid, const char* name) {
  nc_type type = NC_NAT;
  std::size_t length = 0;
  if (nc_inq_att(ncid, varid, name, &type, &length) != NC_NOERR) return {};
  if (type == NC_CHAR) {
    std::string text(length, '\0');
    if (nc_get_att_text(ncid, varid, name, text.data()) != NC_NOERR) return {};
    while (!text.empty() && text.back() == '\0') text.pop_back();
    return text;
  }
  // The library allocates this string, so it is copied before nc_free_string releases it.
  if (type == NC_STRING && length == 1) {
    char* value = nullptr;
    if (nc_get_att_string(ncid, varid, name, &value) != NC_NOERR) return {};
    std::string text = value != nullptr ? value : "";
    nc_free_string(1, &value);
    return text;
  }
  return {};
}

std::vector<double> NumberAttribute(int ncid, int varid, const char* name) {
  nc_type type = NC_NAT;
  std::size_t length = 0;
  if (nc_inq_att(ncid, varid, name, &type, &length) != NC_NOERR) return {};
  // netCDF does not convert text to numbers, so text types are turned away before the call; other
  // numeric types are converted to double.
  if (type == NC_CHAR || type == NC_STRING || length == 0) return {};
  std::vector<double> values(length);
  if (nc_get_att_double(ncid, varid, name, values.data()) != NC_NOERR) return {};
  return values;
}

int PutTextAttribute(int ncid, int varid, const char* name, const std::string& text) {
  return nc_put_att_text(ncid, varid, name, text.size(), text.c_str());
}

}  // namespace runoff
