// Small HDF5 files written with the HDF5 library itself, in the layouts that HDF5
// products ship (IMERG's Grid group, ODIM_H5 radar composites): groups, datasets
// with dimension scales, and attributes as fixed-length strings and numbers.
#pragma once

#include <hdf5.h>
#include <string>
#include <utility>
#include <vector>

namespace runoff {

struct H5Attribute {
  std::string name;
  std::string text = {};             // a string attribute when numbers is empty
  std::vector<double> numbers = {};  // else numbers, of numberType
  hid_t numberType = H5T_NATIVE_DOUBLE;
};

struct H5Dataset {
  std::string path;                     // "/Grid/precipitation"
  hid_t type = H5T_NATIVE_FLOAT;        // H5T_NATIVE_FLOAT, _DOUBLE, _INT, _UCHAR, ...
  std::vector<hsize_t> shape;
  std::vector<double> values;           // in file order, converted to type
  std::vector<H5Attribute> attributes;
  bool scale = false;                   // a dimension scale, named after its last path part
  std::vector<std::string> dimensions;  // the scales (paths) attached along each axis
};

struct H5File {
  std::vector<std::string> groups;  // created in order: "/Grid", "/dataset1/data1", ...
  std::vector<std::pair<std::string, std::vector<H5Attribute>>> groupAttributes;  // path, attributes
  std::vector<H5Dataset> datasets;  // scales before the datasets that use them
};

void WriteHdf5(const std::string& path, const H5File& file);

}  // namespace runoff
