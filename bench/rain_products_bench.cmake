# prepare_rain on a year of hourly 0.1 degree rain over a 2000 x 2000 study area, and
# the rain volume of the area-weighted and the warped rain grids.
if(TARGET prepare_rain)
  add_executable(bench_rain_products bench_rain_products.cpp)
  target_link_libraries(bench_rain_products PRIVATE runoff_prepare_gdal ${RUNOFF_NETCDF_TARGET})
  target_compile_definitions(bench_rain_products PRIVATE PREPARE_RAIN_PROGRAM="$<TARGET_FILE:prepare_rain>")
endif()

# prepare_pet's peak memory over one month and over three (it streams by day).
if(TARGET prepare_pet)
  add_executable(bench_pet bench_pet.cpp)
  target_link_libraries(bench_pet PRIVATE runoff_prepare ${RUNOFF_NETCDF_TARGET})
  target_compile_definitions(bench_pet PRIVATE PREPARE_PET_PROGRAM="$<TARGET_FILE:prepare_pet>")
  add_dependencies(bench_pet prepare_pet)
endif()

# The wet week as rain.dat and rain.nc: prepare_rain, the reader and runoff_simulation
# on each, and cdo remapcon against prepare_rain when cdo is installed.
if(TARGET prepare_rain AND RUNOFF_NETCDF_TARGET)
  add_executable(bench_rain_formats bench_rain_formats.cpp)
  target_link_libraries(bench_rain_formats PRIVATE runoff_test_files ${RUNOFF_NETCDF_TARGET})
  target_compile_definitions(bench_rain_formats PRIVATE PREPARE_RAIN_PROGRAM="$<TARGET_FILE:prepare_rain>")
  add_dependencies(bench_rain_formats prepare_rain runoff_simulation)
endif()
