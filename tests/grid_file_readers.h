// Reading back what the programs write as CF-NetCDF and GeoTIFF, for the tests:
// the netCDF library's and GDAL's own readers, with test expectations on each call.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <type_traits>
#include <vector>

#include <gdal.h>
#include <netcdf.h>
#include <ogr_srs_api.h>

namespace runoff {

// Wraps the C handles of netCDF and GDAL so that constructing a reader opens the file read-only
// and destroying it closes the handle. Each object owns its handle, so hand it on by reference.
// Checks use the non-fatal EXPECT macros: a failed call is recorded and the method still returns
// its starting value. netCDF variables are looked up by name on each request, while GDAL bands go
// by number.
struct Netcdf {
  int id = -1;
  explicit Netcdf(const std::string& path) { EXPECT_EQ(nc_open(path.c_str(), NC_NOWRITE, &id), NC_NOERR); }
  ~Netcdf() {
    if (id >= 0) nc_close(id);
  }
  int Variable(const char* name) const {
    int variable = -1;
    EXPECT_EQ(nc_inq_varid(id, name, &variable), NC_NOERR) << name;
    return variable;
  }
  std::size_t Dimension(const char* name) const {
    int dimension = -1;
    std::size_t length = 0;
    EXPECT_EQ(nc_inq_dimid(id, name, &dimension), NC_NOERR) << name;
    nc_inq_dimlen(id, dimension, &length);
    return length;
  }
  std::string Text(const char* variable, const char* name) const {
    // A null variable name selects the file's global attributes.
    const int v = variable == nullptr ? NC_GLOBAL : Variable(variable);
    std::size_t length = 0;
    // A missing attribute comes back as a marker instead of a failure, so a test can compare
    // against it.
    if (nc_inq_attlen(id, v, name, &length) != NC_NOERR) return "<missing>";
    std::string text(length, '\0');
    nc_get_att_text(id, v, name, text.data());
    return text;
  }
  double Number(const char* variable, const char* name) const {
    const int v = variable == nullptr ? NC_GLOBAL : Variable(variable);
    // If the read fails the result stays NaN, which equals no expected value.
    double value = std::nan("");
    EXPECT_EQ(nc_get_att_double(id, v, name, &value), NC_NOERR) << name;
    return value;
  }
  nc_type AttributeType(const char* name) const {
    nc_type type = NC_NAT;
    nc_inq_atttype(id, NC_GLOBAL, name, &type);
    return type;
  }
  template <typename T>
  std::vector<T> Values(const char* name, std::size_t count) const {
    // nc_get_var fills the whole variable, so count must cover all its elements: 24 hours of 12 x
    // 14 cells need 4032.
    std::vector<T> values(count);
    if constexpr (std::is_same_v<T, float>) {
      EXPECT_EQ(nc_get_var_float(id, Variable(name), values.data()), NC_NOERR) << name;
    } else {
      EXPECT_EQ(nc_get_var_double(id, Variable(name), values.data()), NC_NOERR) << name;
    }
    return values;
  }
};

struct GdalFile {
  GDALDatasetH dataset = nullptr;
  explicit GdalFile(const std::string& path) {
    // GDALOpen can only recognise formats whose drivers are registered.
    GDALAllRegister();
    dataset = GDALOpen(path.c_str(), GA_ReadOnly);
    EXPECT_NE(dataset, nullptr) << path;
  }
  ~GdalFile() {
    if (dataset != nullptr) GDALClose(dataset);
  }
  std::vector<double> Transform() const {
    // GDAL's order: x origin, pixel width, row rotation, y origin, column rotation, pixel height.
    std::vector<double> transform(6, 0.0);
    GDALGetGeoTransform(dataset, transform.data());
    return transform;
  }
  std::string Authority() const {
    // The dataset keeps ownership of this reference, so it is not released here.
    OGRSpatialReferenceH srs = GDALGetSpatialRef(dataset);
    if (srs == nullptr) return "<none>";
    const char* name = OSRGetAuthorityName(srs, nullptr);
    const char* code = OSRGetAuthorityCode(srs, nullptr);
    return std::string(name ? name : "?") + ":" + (code ? code : "?");
  }
  // Band b (from 1) north up, as floats (or int32 when asked).
  template <typename T>
  std::vector<T> Band(int b) const {
    GDALRasterBandH band = GDALGetRasterBand(dataset, b);
    std::vector<T> values(static_cast<std::size_t>(GDALGetRasterXSize(dataset)) *
                          GDALGetRasterYSize(dataset));
    // Buffer and raster sizes are equal, so nothing is resampled. A T other than float is filled
    // as 32-bit integers and must have that size.
    EXPECT_EQ(GDALRasterIO(band, GF_Read, 0, 0, GDALGetRasterXSize(dataset),
                           GDALGetRasterYSize(dataset), values.data(), GDALGetRasterXSize(dataset),
                           GDALGetRasterYSize(dataset),
                           std::is_same_v<T, float> ? GDT_Float32 : GDT_Int32, 0, 0),
              CE_None);
    return values;
  }
};

}  // namespace runoff
