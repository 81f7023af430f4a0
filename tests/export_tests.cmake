# discharge_export, when it is built (GDAL and netCDF found): every output read back
# with GDAL and the netCDF library against the raw result files, bad inputs, and a
# run on the example basin.
if(TARGET discharge_export)
  add_runoff_test(export_test SOURCES export_test.cpp
    LIBS runoff_export runoff_version)
  target_compile_definitions(export_test PRIVATE
    DISCHARGE_EXPORT="$<TARGET_FILE:discharge_export>"
    RUNOFF_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  add_dependencies(export_test discharge_export runoff_simulation)
endif()
