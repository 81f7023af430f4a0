// prepare_basin's class tables (--parameter-table, --soil-table): any bytes as the
// CSV, read by GDAL from memory. A table is refused with a message or read, and a
// table read holds distinct classes, distinct parameter names, and values that are
// finite and greater than 0 in every row.
#include <cmath>
#include <set>
#include <string>

#include <cpl_error.h>
#include <cpl_vsi.h>

#include "fuzz_support.h"
#include "gdal_errors.h"
#include "parameter_maps.h"
#include "stop.h"

using namespace runoff;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool started = [] {
    StartRasterLibrary();
    CPLSetErrorHandler(CPLQuietErrorHandler);
    return true;
  }();
  (void)started;
  const std::string path = "/vsimem/fuzz_table.csv";
  VSILFILE* file = VSIFileFromMemBuffer(path.c_str(), const_cast<GByte*>(data), size, FALSE);
  if (file == nullptr) return 0;
  VSIFCloseL(file);
  try {
    const ClassTable table = ReadClassTable(path);
    Require(!table.parameters.empty() && !table.classes.empty(), "a table read sets something");
    Require(table.values.size() == table.classes.size(), "a row of values per class");
    Require(std::set<int>(table.parameters.begin(), table.parameters.end()).size() == table.parameters.size(),
            "distinct parameters");
    Require(std::set<long long>(table.classes.begin(), table.classes.end()).size() == table.classes.size(),
            "distinct classes");
    for (const auto& row : table.values) {
      Require(row.size() == table.parameters.size(), "a value per parameter");
      for (double value : row) Require(std::isfinite(value) && value > 0.0, "values greater than 0");
    }
  } catch (const RunStop& stop) {
    Require(stop.text.find(path) != std::string::npos, "a refusal names the table");
  }
  VSIUnlink(path.c_str());
  return 0;
}
