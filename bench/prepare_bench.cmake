# Basin preparation on a generated 10-million-cell terrain (the algorithm library
# needs no GDAL, so this always builds).
add_executable(prepare_bench prepare_bench.cpp epsilon_fill.cpp)
target_link_libraries(prepare_bench PRIVATE runoff_prepare)
