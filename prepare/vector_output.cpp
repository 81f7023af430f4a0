/*
 * Turns traced stream reaches and numbered river cells into two GeoPackage files through GDAL/OGR.
 * Both writers go the same way: create the file, add one layer with its fields, put the features
 * in within a single transaction, then close the dataset and look at GDAL's error state. The basin
 * polygons come from an in-memory raster of river numbers, and they are complete before the old
 * basin file is removed. Cell indexes become degrees only at the last moment, through the two
 * centre functions.
 */
#include "vector_output.h"

#include <cpl_error.h>
#include <gdal_alg.h>
#include <gdal_priv.h>
#include <map>
#include <memory>
#include <ogr_geometry.h>
#include <ogrsf_frmts.h>

#include "gdal_errors.h"
#include "stop.h"

namespace runoff {

namespace {

struct DatasetCloser {
  void operator()(GDALDataset* dataset) const { GDALClose(dataset); }
};
using Dataset = std::unique_ptr<GDALDataset, DatasetCloser>;

std::string GdalReason() { return LastGdalMessage("GDAL gave no reason"); }

// Points here are set as longitude, then latitude. The traditional order declares x to be
// longitude; by default GDAL 3 follows the authority's order, which puts latitude first for WGS
// 84.
OGRSpatialReference Wgs84() {
  OGRSpatialReference wgs84;
  wgs84.SetWellKnownGeogCS("WGS84");
  wgs84.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  return wgs84;
}

Dataset CreateGeoPackage(const std::string& path) {
  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GPKG");
  if (driver == nullptr) Stop("GDAL has no GeoPackage driver; cannot write " + path);
  CPLErrorReset();
  // The GeoPackage driver refuses to create over an existing file, so the old one goes first. The
  // result is ignored because a missing file is the normal case; a file that cannot be removed
  // shows up as a failed Create.
  VSIUnlink(path.c_str());
  Dataset dataset(driver->Create(path.c_str(), 0, 0, 0, GDT_Unknown, nullptr));
  if (!dataset) Stop("Cannot create " + path + ": " + GdalReason());
  return dataset;
}

OGRLayer* CreateLayer(GDALDataset& dataset, const std::string& path, const char* name,
                      OGRwkbGeometryType type, const std::vector<std::pair<const char*, OGRFieldType>>& fields) {
  OGRSpatialReference wgs84 = Wgs84();
  // The driver would otherwise build a spatial index by default; Finish decides about it instead.
  // The option list must end with a null pointer.
  const char* layerOptions[] = {"SPATIAL_INDEX=NO", nullptr};
  OGRLayer* layer = dataset.CreateLayer(name, &wgs84, type, const_cast<char**>(layerOptions));
  if (layer == nullptr) Stop("Cannot create the layer " + std::string(name) + " in " + path + ": " + GdalReason());
  // The order of the list gives the fields their indexes, and WriteStreamNetwork sets its fields
  // by those indexes.
  for (const auto& [fieldName, fieldType] : fields) {
    OGRFieldDefn field(fieldName, fieldType);
    if (layer->CreateField(&field) != OGRERR_NONE) Stop("Cannot write " + path + ": " + GdalReason());
  }
  return layer;
}

void AddFeature(OGRLayer& layer, OGRFeature& feature, const std::string& path) {
  if (layer.CreateFeature(&feature) != OGRERR_NONE) Stop("Cannot write " + path + ": " + GdalReason());
}

// index: build the spatial index, in one go after the features are in. For the
// streams it would take longer than all the rest of the preparation (SQLite's
// R-tree, 2 s for 270 000 reaches), so they go without; a GIS draws them all the
// same, and "SELECT CreateSpatialIndex('streams', 'geom')" adds it.
void Finish(Dataset& dataset, const std::string& path, const char* layer, bool index) {
  CPLErrorReset();
  if (index) {
    const std::string sql = std::string("SELECT CreateSpatialIndex('") + layer + "', 'geom')";
    // A null result is no proof of failure, so the outcome is read from GDAL's last error. A
    // result layer that does come back belongs to the dataset and must be released before the
    // dataset closes.
    OGRLayer* result = dataset->ExecuteSQL(sql.c_str(), nullptr, nullptr);
    if (result != nullptr) dataset->ReleaseResultSet(result);
    if (CPLGetLastErrorType() >= CE_Failure) Stop("Cannot index " + path + ": " + GdalReason());
  }
  // Closing writes what is still pending, and its failures show only in GDAL's last error, which
  // was reset above so that an older error is not taken for one of these. Layer pointers from this
  // dataset are dead from here on.
  dataset.reset();
  if (CPLGetLastErrorType() >= CE_Failure) Stop("Cannot write " + path + ": " + GdalReason());
}

// The half cell moves from the west edge to the centre: with 120 columns, cell 250 is in column
// 10, so its centre lies 10.5 cells east of westLongitude.
double CentreLongitude(const TerrainGrid& grid, std::int64_t cell) {
  return grid.westLongitude + (static_cast<double>(cell % grid.columns) + 0.5) * grid.cellSize;
}

double CentreLatitude(const TerrainGrid& grid, std::int64_t cell) {
  return RowCentreLatitude(grid, static_cast<int>(cell / grid.columns));
}

// The outlines of the listed rivers' cells, one geometry per river number.
std::map<int, std::unique_ptr<OGRMultiPolygon>> Outlines(const TerrainGrid& grid, const Basins& basins,
                                                         const std::vector<std::uint8_t>& listed) {
  GDALDriver* memory = GetGDALDriverManager()->GetDriverByName("MEM");
  Dataset raster(memory->Create("", grid.columns, grid.rows, 1, GDT_Int32, nullptr));
  // The negative row step makes the raster north up, so the polygons come out in degrees with no
  // further conversion.
  double transform[6] = {grid.westLongitude, grid.cellSize, 0.0, grid.northLatitude, 0.0, -grid.cellSize};
  raster->SetGeoTransform(transform);
  // River numbers of the listed rivers; 0, the band's no-data value, elsewhere.
  std::vector<std::int32_t> values = basins.riverNumber;
  for (std::int32_t& value : values) {
    // The test for values below 1 must come first, since -1 cast to an unsigned size would be
    // huge. With listed of size 4, river 3 stays if listed[3] is set, while 5 and -1 become 0.
    if (value < 1 || static_cast<std::size_t>(value) >= listed.size() || !listed[static_cast<std::size_t>(value)]) {
      value = 0;
    }
  }
  GDALRasterBand* band = raster->GetRasterBand(1);
  band->SetNoDataValue(0);
  if (band->RasterIO(GF_Write, 0, 0, grid.columns, grid.rows, values.data(), grid.columns, grid.rows,
                     GDT_Int32, 0, 0) != CE_None) {
    Stop("Cannot outline the basins: " + GdalReason());
  }
  values = {};
  // Derived from the no-data value set above: cells of 0 are masked out, so GDALPolygonize makes
  // no polygon for them and 0 never becomes a key of the result.
  GDALRasterBand* mask = band->GetMaskBand();
  Dataset pieces(GetGDALDriverManager()->GetDriverByName("Memory")->Create("", 0, 0, 0, GDT_Unknown, nullptr));
  OGRLayer* layer = pieces->CreateLayer("pieces", nullptr, wkbPolygon, nullptr);
  OGRFieldDefn river("river", OFTInteger);
  layer->CreateField(&river);
  // Pieces joined side by side; a basin whose cells meet only at a corner there
  // becomes several polygons of one multipolygon, each of them valid.
  if (GDALPolygonize(band, mask, layer, 0, nullptr, nullptr, nullptr) != CE_None) {
    Stop("Cannot outline the basins: " + GdalReason());
  }
  std::map<int, std::unique_ptr<OGRMultiPolygon>> outlines;
  layer->ResetReading();
  while (OGRFeature* piece = layer->GetNextFeature()) {
    auto& outline = outlines[piece->GetFieldAsInteger(0)];
    if (!outline) outline = std::make_unique<OGRMultiPolygon>();
    // addGeometry stores a clone, so the piece, which the caller of GetNextFeature owns, can be
    // destroyed right after.
    outline->addGeometry(piece->GetGeometryRef());
    OGRFeature::DestroyFeature(piece);
  }
  return outlines;
}

}  // namespace

void WriteStreamNetwork(const std::string& path, const TerrainGrid& grid,
                        const std::vector<StreamReach>& reaches) {
  Dataset dataset = CreateGeoPackage(path);
  OGRLayer* layer = CreateLayer(*dataset, path, "streams", wkbLineString,
                                {{"strahler", OFTInteger}, {"accumulation", OFTInteger},
                                 {"length_km", OFTReal}, {"river", OFTInteger}});
  // Without a common transaction SQLite would commit each feature on its own, which is far slower.
  if (layer->StartTransaction() != OGRERR_NONE) Stop("Cannot write " + path + ": " + GdalReason());
  // One feature and one line, refilled for every reach: a large network has
  // hundreds of thousands of them.
  OGRFeature feature(layer->GetLayerDefn());
  OGRLineString* line = new OGRLineString;
  // The feature now owns the line; the pointer stays good for refilling as long as the feature
  // keeps this geometry.
  feature.SetGeometryDirectly(line);
  for (const StreamReach& reach : reaches) {
    // CreateFeature stores the new row's id in the feature. Left there, it would make the next
    // reach ask for the same id again.
    feature.SetFID(OGRNullFID);
    feature.SetField(0, reach.strahlerOrder);
    feature.SetField(1, reach.accumulation);
    feature.SetField(2, reach.lengthKm);
    feature.SetField(3, reach.riverNumber);
    // Sets the exact length, so points of a longer previous reach drop out; false skips zeroing
    // because the loop sets every point.
    line->setNumPoints(static_cast<int>(reach.cells.size()), false);
    for (std::size_t i = 0; i < reach.cells.size(); ++i) {
      line->setPoint(static_cast<int>(i), CentreLongitude(grid, reach.cells[i]), CentreLatitude(grid, reach.cells[i]));
    }
    AddFeature(*layer, feature, path);
  }
  if (layer->CommitTransaction() != OGRERR_NONE) Stop("Cannot write " + path + ": " + GdalReason());
  Finish(dataset, path, "streams", false);
}

void WriteBasinOutlines(const std::string& path, const TerrainGrid& grid, const Basins& basins,
                        const std::vector<std::uint8_t>& listed) {
  std::map<int, std::unique_ptr<OGRMultiPolygon>> outlines = Outlines(grid, basins, listed);
  Dataset dataset = CreateGeoPackage(path);
  OGRLayer* layer = CreateLayer(*dataset, path, "basins", wkbMultiPolygon,
                                {{"river", OFTInteger}, {"cells", OFTInteger}, {"area_km2", OFTReal},
                                 {"spherical_area_km2", OFTReal},
                                 {"gauge_column", OFTInteger}, {"gauge_row", OFTInteger},
                                 {"gauge_lon", OFTReal}, {"gauge_lat", OFTReal}});
  if (layer->StartTransaction() != OGRERR_NONE) Stop("Cannot write " + path + ": " + GdalReason());
  for (auto& [river, outline] : outlines) {
    // Summaries start with river 1 at index 0, so river 3 is at index 2.
    const BasinSummary& summary = basins.summaries[static_cast<std::size_t>(river) - 1];
    OGRFeature feature(layer->GetLayerDefn());
    feature.SetField("river", river);
    feature.SetField("cells", summary.cells);
    feature.SetField("area_km2", summary.modelAreaSquareKm);
    feature.SetField("spherical_area_km2", summary.areaSquareKm);
    feature.SetField("gauge_column", summary.gaugeColumn);
    feature.SetField("gauge_row", summary.gaugeRow);
    // Without a gauge column the two coordinates stay unset and are stored as null.
    if (summary.gaugeColumn > 0) {
      // Gauge positions count from 1, rows from the south. With 100 rows and 200 columns, gauge
      // column 5 and row 3 give (100 - 3) * 200 + 4 = 19404.
      const std::int64_t gauge =
          std::int64_t{grid.rows - summary.gaugeRow} * grid.columns + (summary.gaugeColumn - 1);
      feature.SetField("gauge_lon", CentreLongitude(grid, gauge));
      feature.SetField("gauge_lat", CentreLatitude(grid, gauge));
    }
    // The feature takes over the geometry and frees it; the map entry is null afterwards.
    feature.SetGeometryDirectly(outline.release());
    AddFeature(*layer, feature, path);
  }
  if (layer->CommitTransaction() != OGRERR_NONE) Stop("Cannot write " + path + ": " + GdalReason());
  Finish(dataset, path, "basins", true);
}

}  // namespace runoff
