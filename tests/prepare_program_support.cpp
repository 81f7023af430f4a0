/*
 * Writes small GeoTIFF inputs for the program tests and reads back the rasters and words the
 * programs leave. WriteTiff creates the dataset, gives it a georeference and then fills it band by
 * band from one flat array. The two readers hand over to the project's own file readers.
 */
#include "prepare_program_support.h"

#include "parameter_file.h"
#include "raster_file.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <gdal_priv.h>
#include <ogr_spatialref.h>

namespace runoff {

void WriteTiff(const std::string& path, const TiffLayout& layout, const std::vector<float>& values) {
  GDALAllRegister();
  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GTiff");
  GDALDataset* dataset = driver->Create(path.c_str(), layout.columns, layout.rows, layout.bands,
                                        layout.int16 ? GDT_Int16 : GDT_Float32, nullptr);
  double transform[6];
  std::memcpy(transform, layout.transform, sizeof transform);
  dataset->SetGeoTransform(transform);
  if (layout.epsg != 0) {
    OGRSpatialReference srs;
    srs.importFromEPSG(layout.epsg);
    srs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    dataset->SetSpatialRef(&srs);
  }
  const std::size_t frame = static_cast<std::size_t>(layout.rows) * layout.columns;
  for (int b = 0; b < layout.bands; ++b) {
    GDALRasterBand* band = dataset->GetRasterBand(b + 1);
    if (layout.hasNoData) band->SetNoDataValue(layout.noData);
    // Band b begins b whole frames in: with 2 x 3 cells, b = 2 starts at value 12. RasterIO takes
    // a non-const buffer even for writing, hence the cast.
    float* data = const_cast<float*>(values.data()) + frame * static_cast<std::size_t>(b);
    if (band->RasterIO(GF_Write, 0, 0, layout.columns, layout.rows, data, layout.columns, layout.rows,
                       GDT_Float32, 0, 0) != CE_None) {
      std::abort();
    }
  }
  // Closing flushes GDAL's cached blocks to disk, which must happen before a program opens the
  // file.
  GDALClose(dataset);
}

std::vector<std::int32_t> ReadInt32File(const std::string& path) { return ReadInt32Values(path); }

std::vector<std::string> ReadWords(const std::string& path) {
  std::vector<std::string> words;
  ReadParameterWords(path, words);
  return words;
}

}  // namespace runoff
