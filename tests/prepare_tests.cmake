# Basin preparation. The algorithm library needs no GDAL, so its tests always run;
# the programs' tests (small GeoTIFFs, the example basin) need the programs.

add_runoff_test(prepare_algorithms_test
  SOURCES prepare_algorithms_test.cpp prepare_terrain_support.cpp
  LIBS runoff_prepare)
add_runoff_test(prepare_drainage_test
  SOURCES prepare_drainage_test.cpp prepare_terrain_support.cpp
  LIBS runoff_prepare)
add_runoff_test(prepare_outlets_test
  SOURCES prepare_outlets_test.cpp prepare_terrain_support.cpp
  LIBS runoff_prepare)

if(TARGET prepare_basin)
  add_runoff_test(prepare_programs_test
    SOURCES prepare_programs_test.cpp prepare_program_support.cpp
    LIBS runoff_prepare_gdal)
  target_compile_definitions(prepare_programs_test PRIVATE
    PREPARE_BASIN_PROGRAM="$<TARGET_FILE:prepare_basin>"
    PREPARE_RAIN_PROGRAM="$<TARGET_FILE:prepare_rain>")
  add_dependencies(prepare_programs_test prepare_basin prepare_rain)

  add_runoff_test(parameter_maps_test
    SOURCES parameter_maps_test.cpp prepare_program_support.cpp
    LIBS runoff_prepare_gdal ${RUNOFF_NETCDF_TARGET})
  target_compile_definitions(parameter_maps_test PRIVATE
    PREPARE_BASIN_PROGRAM="$<TARGET_FILE:prepare_basin>" RUNOFF_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  add_dependencies(parameter_maps_test prepare_basin)

  add_runoff_test(prepare_gis_programs_test
    SOURCES prepare_gis_programs_test.cpp prepare_program_support.cpp
    LIBS runoff_prepare_gdal)
  target_compile_definitions(prepare_gis_programs_test PRIVATE
    PREPARE_BASIN_PROGRAM="$<TARGET_FILE:prepare_basin>")
  add_dependencies(prepare_gis_programs_test prepare_basin)
endif()

if(TARGET prepare_basin AND TARGET make_storm)
  add_runoff_test(prepare_example_test
    SOURCES prepare_example_test.cpp prepare_program_support.cpp
    LIBS runoff_prepare_gdal)
  target_compile_definitions(prepare_example_test PRIVATE
    RUNOFF_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    PREPARE_PROGRAM_DIR="$<TARGET_FILE_DIR:prepare_basin>")
  add_dependencies(prepare_example_test prepare_basin prepare_rain make_storm)
endif()

# The whole chain from the example's elevation model to the pictures.
if(TARGET prepare_basin AND TARGET make_storm AND TARGET postprocess_fixture)
  add_runoff_test(whole_chain_test SOURCES whole_chain_test.cpp LIBS postprocess_fixture)
  target_compile_definitions(whole_chain_test PRIVATE
    RUNOFF_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    PREPARE_PROGRAM_DIR="$<TARGET_FILE_DIR:prepare_basin>"
    DISCHARGE_IMAGE="$<TARGET_FILE:discharge_image>"
    DISCHARGE_EXTRACT="$<TARGET_FILE:discharge_extract>")
  add_dependencies(whole_chain_test prepare_basin prepare_rain make_storm runoff_simulation
    discharge_image discharge_extract)
endif()

# Rain products as the agencies ship them, written small by the tests.
# HDF5 products (IMERG, ODIM_H5) are written with the HDF5 library and its
# dimension scales (hdf5_hl).
if(TARGET prepare_rain AND RUNOFF_HDF5_TARGET)
  find_library(RUNOFF_HDF5_HL NAMES hdf5_serial_hl hdf5_hl HINTS ${RUNOFF_HDF5_LIBRARY_DIRS})
endif()
if(TARGET prepare_rain AND RUNOFF_HDF5_TARGET AND RUNOFF_HDF5_HL)
  add_runoff_test(rain_products_test
    SOURCES rain_products_test.cpp rain_product_files.cpp rain_product_hdf5.cpp prepare_program_support.cpp
    LIBS runoff_prepare_gdal ${RUNOFF_NETCDF_TARGET} ${RUNOFF_HDF5_TARGET} ${RUNOFF_HDF5_HL})
  # GRIB1, which GDAL does not write, is written with ecCodes where it is found.
  if(RUNOFF_ECCODES_INCLUDE AND RUNOFF_ECCODES_LIBRARY)
    target_include_directories(rain_products_test PRIVATE ${RUNOFF_ECCODES_INCLUDE})
    target_link_libraries(rain_products_test PRIVATE ${RUNOFF_ECCODES_LIBRARY})
    target_compile_definitions(rain_products_test PRIVATE RUNOFF_HAVE_ECCODES)
  endif()
endif()

# Potential evapotranspiration: the formulas always, prepare_pet on files laid out
# as the CDS ships ERA5 when the rain products are read.
add_runoff_test(evaporation_test SOURCES evaporation_test.cpp LIBS runoff_evaporation)
if(TARGET prepare_pet)
  add_runoff_test(pet_products_test
    SOURCES pet_products_test.cpp rain_product_files.cpp
    LIBS runoff_evaporation_products runoff_prepare_gdal ${RUNOFF_NETCDF_TARGET})
endif()
