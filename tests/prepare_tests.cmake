# Basin preparation. The algorithm library needs no GDAL, so its tests always run;
# the programs' tests (small GeoTIFFs, the example basin) need the programs.
if(NOT TARGET runoff_prepare)
  add_subdirectory(${PROJECT_SOURCE_DIR}/prepare ${PROJECT_BINARY_DIR}/prepare)
endif()

add_runoff_test(prepare_algorithms_test
  SOURCES prepare_algorithms_test.cpp
  LIBS runoff_prepare)
