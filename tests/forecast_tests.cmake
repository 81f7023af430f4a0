# runoff_ensemble: the statistics, the members' rain and the ensemble run against
# runoff_simulation's results for the same rain.
add_runoff_test(forecast_test SOURCES forecast_test.cpp LIBS runoff_forecast runoff_analysis)
add_dependencies(forecast_test runoff_simulation)
if(TARGET runoff_ensemble AND TARGET runoff_return_periods_files AND TARGET prepare_rain)
  add_runoff_test(forecast_program_test SOURCES forecast_program_test.cpp rain_product_files.cpp
    LIBS runoff_return_periods_files runoff_forecast_files)
  target_compile_definitions(forecast_program_test PRIVATE
    RUNOFF_ENSEMBLE="$<TARGET_FILE:runoff_ensemble>"
    PREPARE_RAIN_PROGRAM="$<TARGET_FILE:prepare_rain>")
  add_dependencies(forecast_program_test runoff_ensemble runoff_simulation prepare_rain)
endif()
# runoff_ensemble under mpirun with members shared over 1 to 6 ranks against the
# one-process program, and stops on one rank or all (only where MPI was found).
if(TARGET runoff_ensemble AND TARGET runoff_rank_agreement AND TARGET runoff_return_periods_files)
  add_runoff_test(forecast_mpi_test SOURCES forecast_mpi_test.cpp mpi_jobs.cpp
    LIBS runoff_return_periods_files)
  target_compile_definitions(forecast_mpi_test PRIVATE
    RUNOFF_ENSEMBLE="$<TARGET_FILE:runoff_ensemble>"
    RUNOFF_MPIEXEC="${MPIEXEC_EXECUTABLE}")
  add_dependencies(forecast_mpi_test runoff_ensemble runoff_simulation)
endif()
