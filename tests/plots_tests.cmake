# The plotting tools (built when PLplot is found): the basin water balance and the
# two programs, whose PNGs are read back through GDAL.
if(TARGET discharge_hydrograph AND TARGET discharge_map)
  find_package(GDAL CONFIG QUIET)
  if(NOT GDAL_FOUND)
    find_package(GDAL QUIET)
  endif()
  if(GDAL_FOUND)
    add_runoff_test(plots_test SOURCES plots_test.cpp
      LIBS runoff_plots GDAL::GDAL)
    target_compile_definitions(plots_test PRIVATE
      DISCHARGE_HYDROGRAPH="$<TARGET_FILE:discharge_hydrograph>"
      DISCHARGE_MAP="$<TARGET_FILE:discharge_map>"
      RUNOFF_EXAMPLE_DIR="${PROJECT_SOURCE_DIR}/examples/luxembourg")
    add_dependencies(plots_test discharge_hydrograph discharge_map
      runoff_simulation)
  else()
    message(STATUS "GDAL not found: the plotting tools' tests are not built")
  endif()
endif()
