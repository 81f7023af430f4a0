# Tests of the simulator's solver, time loop, result files and physical behaviour.
add_runoff_test(simulator_solver_test SOURCES simulator_solver_test.cpp LIBS runoff_simulator)
add_runoff_test(simulator_results_test SOURCES simulator_results_test.cpp LIBS runoff_simulator)
add_dependencies(simulator_results_test runoff_simulation)
add_runoff_test(simulator_time_loop_test SOURCES simulator_time_loop_test.cpp LIBS runoff_simulator)
add_dependencies(simulator_time_loop_test runoff_simulation)
add_runoff_test(simulator_physics_test SOURCES simulator_physics_test.cpp)
add_dependencies(simulator_physics_test runoff_simulation)
add_runoff_test(simulator_arguments_test SOURCES simulator_arguments_test.cpp argument_runs.cpp
  LIBS runoff_simulator)
add_dependencies(simulator_arguments_test runoff_simulation)
if(RUNOFF_NETCDF_TARGET)
  target_link_libraries(simulator_arguments_test PRIVATE ${RUNOFF_NETCDF_TARGET})
  target_compile_definitions(simulator_arguments_test PRIVATE RUNOFF_HAVE_NETCDF)
endif()
add_runoff_test(simulator_interrupt_test SOURCES simulator_interrupt_test.cpp)
add_runoff_test(simulator_state_test SOURCES simulator_state_test.cpp argument_runs.cpp LIBS runoff_simulator)
add_dependencies(simulator_state_test runoff_simulation)
if(RUNOFF_NETCDF_TARGET)
  target_link_libraries(simulator_state_test PRIVATE ${RUNOFF_NETCDF_TARGET})
  target_compile_definitions(simulator_state_test PRIVATE RUNOFF_HAVE_NETCDF)
endif()
# The engine through its face, in this process.
add_runoff_test(engine_test SOURCES engine_test.cpp LIBS runoff_simulator)
add_dependencies(engine_test runoff_simulation)

# The rain file as text and as NetCDF: the block writer, rain.nc, and the simulator
# on rain.nc against its run on rain.dat.
add_runoff_test(rain_file_test SOURCES rain_file_test.cpp LIBS runoff_simulator)
add_dependencies(rain_file_test runoff_simulation)
