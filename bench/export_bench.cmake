# discharge_export against gdal_translate, and the NetCDF chunk shapes measured.
if(TARGET discharge_export)
  add_executable(bench_export bench_export.cpp)
  target_link_libraries(bench_export PRIVATE runoff_test_files)
  target_compile_definitions(bench_export PRIVATE DISCHARGE_EXPORT_PATH="$<TARGET_FILE:discharge_export>")
  add_dependencies(bench_export discharge_export runoff_simulation)

  add_executable(bench_export_chunks bench_export_chunks.cpp)
  target_link_libraries(bench_export_chunks PRIVATE runoff_export runoff_test_files)
endif()
