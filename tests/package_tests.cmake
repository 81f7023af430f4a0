# The Debian package of this build (cpack -G DEB): its name and version, its files
# and the dependencies it declares, and the packaged simulator run on the packaged
# example. The sanitized programs are not what is shipped, so that build has none.
if(RUNOFF_SANITIZE)
  return()
endif()

# Every program of the subsystem folders is shipped: a program without its
# install() line makes the test fail.
include(${PROJECT_SOURCE_DIR}/cmake/shipped_programs.cmake)
runoff_shipped_programs(${PROJECT_SOURCE_DIR} shipped_targets)
set(shipped_programs)
foreach(target ${shipped_targets})
  list(APPEND shipped_programs $<TARGET_FILE:${target}>)
endforeach()

# Libraries whose packages Depends must name because this build links them.
set(linked_libraries)
get_target_property(simulator_libraries runoff_engine LINK_LIBRARIES)
if("TBB::tbb" IN_LIST simulator_libraries)
  list(APPEND linked_libraries libtbb)
endif()
if(TARGET runoff_prepare_gdal)
  list(APPEND linked_libraries libgdal)
endif()

# The manual pages are checked where the build makes them (help2man found).
if(RUNOFF_MANUAL_PAGES)
  set(manual_check manual)
else()
  set(manual_check no-manual)
endif()

add_test(NAME package_test
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/package_test.sh
    ${CMAKE_CPACK_COMMAND} ${PROJECT_BINARY_DIR} ${RUNOFF_VERSION_TEXT}
    ${CMAKE_CURRENT_BINARY_DIR}/package_test ${manual_check}
    ${shipped_programs} --libraries ${linked_libraries})
# cpack first brings the build up to date, which must not relink a program that
# another test is running.
set_tests_properties(package_test PROPERTIES RUN_SERIAL TRUE)
