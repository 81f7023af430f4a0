# The one option parser (cli/) as a library, and the command line of every program
# that the build ships against it: --help and --version, usage errors,
# "--name=value", "--" and stops.
add_runoff_test(cli_test SOURCES cli_test.cpp argument_runs.cpp LIBS runoff_cli)
include(${PROJECT_SOURCE_DIR}/cmake/shipped_programs.cmake)
runoff_shipped_programs(${PROJECT_SOURCE_DIR} cli_targets)
set(cli_programs)
foreach(program ${cli_targets})
  list(APPEND cli_programs "${program}=$<TARGET_FILE:${program}>")
  add_dependencies(cli_test ${program})
endforeach()
string(REPLACE ";" "," cli_programs "${cli_programs}")
if(RUNOFF_MANUAL_PAGES)
  target_compile_definitions(cli_test PRIVATE "RUNOFF_MANUAL_DIR=\"${PROJECT_BINARY_DIR}/man\"")
  add_dependencies(cli_test manual_pages)
endif()
target_compile_definitions(cli_test PRIVATE "RUNOFF_CLI_PROGRAMS=\"${cli_programs}\"")
