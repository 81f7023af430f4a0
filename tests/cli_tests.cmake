# The one option parser (cli/) as a library, and every built program's command line
# against it: --help and --version, usage errors, "--name=value", "--" and stops.
add_runoff_test(cli_test SOURCES cli_test.cpp argument_runs.cpp LIBS runoff_cli)
set(cli_programs)
foreach(program runoff_simulation runoff_simulation_mpi discharge_image discharge_extract
                discharge_hydrograph discharge_map discharge_export runoff_calibrate
                prepare_basin prepare_rain make_storm)
  if(TARGET ${program})
    list(APPEND cli_programs "${program}=$<TARGET_FILE:${program}>")
    add_dependencies(cli_test ${program})
  endif()
endforeach()
string(REPLACE ";" "," cli_programs "${cli_programs}")
target_compile_definitions(cli_test PRIVATE "RUNOFF_CLI_PROGRAMS=\"${cli_programs}\"")
