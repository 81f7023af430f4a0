# discharge_return_periods: the fit and the annual maxima as functions, and the
# program on generated multi-year runs when it is built (GDAL and netCDF found).
add_runoff_test(return_periods_test SOURCES return_periods_test.cpp LIBS runoff_return_periods)
if(TARGET discharge_return_periods)
  add_runoff_test(return_periods_program_test SOURCES return_periods_program_test.cpp
    LIBS runoff_return_periods_files)
  target_compile_definitions(return_periods_program_test PRIVATE
    DISCHARGE_RETURN_PERIODS="$<TARGET_FILE:discharge_return_periods>")
  add_dependencies(return_periods_program_test discharge_return_periods)
endif()
