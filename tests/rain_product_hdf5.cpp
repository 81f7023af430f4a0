/*
 * Turns an H5File description into a file on disk in one pass: groups first, then the attributes
 * of groups, then each dataset with its values, attributes and dimension scales. The order of the
 * lists counts, because later entries are opened by path and must already exist. Numbers are
 * handed over as doubles and the HDF5 library converts them to the stored type. A failure in a
 * checked call is thrown as a runtime_error naming the item.
 */
#include "rain_product_hdf5.h"

#include <H5DSpublic.h>
#include <stdexcept>

namespace runoff {

namespace {

// HDF5 reports failure by a negative number, for ids and for status codes alike, so both kinds of
// result pass through here.
hid_t Check(hid_t id, const std::string& what) {
  if (id < 0) throw std::runtime_error("HDF5: " + what);
  return id;
}

void WriteAttribute(hid_t object, const H5Attribute& attribute) {
  if (attribute.numbers.empty()) {
    // Fixed-length, null-terminated, as the producers' files hold their texts.
    const hid_t type = Check(H5Tcopy(H5T_C_S1), attribute.name);
    // One byte more than the text, for the terminating null: "mm/hr" is stored with size 6.
    H5Tset_size(type, attribute.text.size() + 1);
    H5Tset_strpad(type, H5T_STR_NULLTERM);
    const hid_t space = Check(H5Screate(H5S_SCALAR), attribute.name);
    const hid_t id = Check(H5Acreate2(object, attribute.name.c_str(), type, space, H5P_DEFAULT, H5P_DEFAULT), attribute.name);
    Check(H5Awrite(id, type, attribute.text.c_str()), attribute.name);
    H5Aclose(id);
    H5Sclose(space);
    H5Tclose(type);
    return;
  }
  const hsize_t count = attribute.numbers.size();
  // A single number becomes a scalar attribute, several a one-dimensional array.
  const hid_t space = Check(count == 1 ? H5Screate(H5S_SCALAR) : H5Screate_simple(1, &count, nullptr), attribute.name);
  const hid_t id = Check(H5Acreate2(object, attribute.name.c_str(), attribute.numberType, space, H5P_DEFAULT,
                                    H5P_DEFAULT), attribute.name);
  Check(H5Awrite(id, H5T_NATIVE_DOUBLE, attribute.numbers.data()), attribute.name);
  H5Aclose(id);
  H5Sclose(space);
}

}  // namespace

void WriteHdf5(const std::string& path, const H5File& file) {
  const hid_t h5 = Check(H5Fcreate(path.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT), path);
  for (const std::string& group : file.groups) {
    // Parents are not created implicitly, so "/dataset1" must be listed before "/dataset1/data1".
    H5Gclose(Check(H5Gcreate2(h5, group.c_str(), H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT), group));
  }
  for (const auto& [group, attributes] : file.groupAttributes) {
    const hid_t id = Check(H5Oopen(h5, group.c_str(), H5P_DEFAULT), group);
    for (const H5Attribute& attribute : attributes) WriteAttribute(id, attribute);
    H5Oclose(id);
  }
  for (const H5Dataset& dataset : file.datasets) {
    const hid_t space = Check(H5Screate_simple(static_cast<int>(dataset.shape.size()), dataset.shape.data(), nullptr),
                              dataset.path);
    const hid_t id = Check(H5Dcreate2(h5, dataset.path.c_str(), dataset.type, space, H5P_DEFAULT, H5P_DEFAULT,
                                      H5P_DEFAULT), dataset.path);
    if (!dataset.values.empty()) {
      // The whole extent is written, so values must hold as many numbers as the product of the
      // shape.
      Check(H5Dwrite(id, H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, dataset.values.data()), dataset.path);
    }
    for (const H5Attribute& attribute : dataset.attributes) WriteAttribute(id, attribute);
    if (dataset.scale) {
      // Keeps what follows the last slash: "/Grid/lon" gives the scale name "lon".
      const std::string name = dataset.path.substr(dataset.path.find_last_of('/') + 1);
      Check(H5DSset_scale(id, name.c_str()), dataset.path);
    }
    for (std::size_t axis = 0; axis < dataset.dimensions.size(); ++axis) {
      const hid_t scale = Check(H5Dopen2(h5, dataset.dimensions[axis].c_str(), H5P_DEFAULT), dataset.dimensions[axis]);
      Check(H5DSattach_scale(id, scale, static_cast<unsigned>(axis)), dataset.path);
      H5Dclose(scale);
    }
    H5Dclose(id);
    H5Sclose(space);
  }
  H5Fclose(h5);
}

}  // namespace runoff
