# Basin preparation on a generated 10-million-cell terrain (the algorithm library
# needs no GDAL, so this always builds).
if(NOT TARGET runoff_prepare)
  add_subdirectory(${PROJECT_SOURCE_DIR}/prepare ${PROJECT_BINARY_DIR}/prepare)
endif()
add_executable(prepare_bench prepare_bench.cpp)
target_link_libraries(prepare_bench PRIVATE runoff_prepare)
