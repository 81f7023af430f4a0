# A manual page per program, share/man/man1/NAME.1.gz, made at build time by
# help2man (Debian's help2man) from the program's own --help and --version, so that
# the page and the help never disagree; write_manual_page.cmake runs it. A page is
# made again only when its program is relinked. Without help2man, and in the
# sanitized and fuzzing builds (which ship nothing and whose programs report leaks
# of the MPI library at exit), no pages are made.
include(${CMAKE_CURRENT_LIST_DIR}/shipped_programs.cmake)

# The one-line description of each program, the NAME line of its page.
set(RUNOFF_MANUAL_runoff_simulation "route hourly rain through the rivers of a basin")
set(RUNOFF_MANUAL_runoff_simulation_mpi "route hourly rain through the rivers of a basin on the ranks of an MPI job")
set(RUNOFF_MANUAL_discharge_image "draw a picture of the discharge per simulated hour")
set(RUNOFF_MANUAL_discharge_extract "write the hourly discharge series of grid cells")
set(RUNOFF_MANUAL_discharge_hydrograph "hydrographs of a finished run against observed discharge")
set(RUNOFF_MANUAL_discharge_map "a map of a finished run's discharge")
set(RUNOFF_MANUAL_discharge_export "export a finished run as NetCDF, GeoTIFF and VRT")
set(RUNOFF_MANUAL_runoff_calibrate "calibrate the parameters of a run against observed discharge")
set(RUNOFF_MANUAL_prepare_basin "prepare a run folder from a digital elevation model")
set(RUNOFF_MANUAL_prepare_rain "write the rain file of a run folder from a rain stack")
set(RUNOFF_MANUAL_prepare_pet "write the hourly potential evapotranspiration of a run folder")
set(RUNOFF_MANUAL_make_storm "write a synthetic storm as a rain stack")
set(RUNOFF_MANUAL_discharge_return_periods "the discharge of each return period of every cell of a long run")
set(RUNOFF_MANUAL_runoff_ensemble "the chance of every cell exceeding its return levels under an ensemble rain forecast")

set(RUNOFF_MANUAL_PAGES OFF)
if(RUNOFF_SANITIZE OR RUNOFF_FUZZ)
  return()
endif()
find_program(HELP2MAN_EXECUTABLE help2man)
find_program(GZIP_EXECUTABLE gzip)
if(NOT HELP2MAN_EXECUTABLE OR NOT GZIP_EXECUTABLE)
  message(STATUS "help2man or gzip not found: the programs' manual pages are not made")
  return()
endif()

runoff_shipped_programs(${PROJECT_SOURCE_DIR} manual_programs)
set(manual_pages)
foreach(program ${manual_programs})
  set(description "${RUNOFF_MANUAL_${program}}")
  if(description STREQUAL "")
    message(AUTHOR_WARNING "${program} has no description for its manual page "
                           "(RUNOFF_MANUAL_${program} in cmake/manual_pages.cmake)")
    set(description "a program of the runoff tools")
  endif()
  set(page ${PROJECT_BINARY_DIR}/man/${program}.1.gz)
  add_custom_command(OUTPUT ${page}
    COMMAND ${CMAKE_COMMAND} -DHELP2MAN=${HELP2MAN_EXECUTABLE} -DGZIP=${GZIP_EXECUTABLE}
      -DPROGRAM=$<TARGET_FILE:${program}> "-DDESCRIPTION=${description}" -DPAGE=${page}
      -P ${CMAKE_CURRENT_LIST_DIR}/write_manual_page.cmake
    DEPENDS ${program} ${CMAKE_CURRENT_LIST_DIR}/write_manual_page.cmake
    COMMENT "Manual page of ${program}"
    VERBATIM)
  list(APPEND manual_pages ${page})
endforeach()
if(manual_pages)
  set(RUNOFF_MANUAL_PAGES ON)
  add_custom_target(manual_pages ALL DEPENDS ${manual_pages})
  install(FILES ${manual_pages} DESTINATION share/man/man1)
endif()
