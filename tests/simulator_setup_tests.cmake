# Tests of the simulator's setup: run parameters, river list and cell network, rain
# forcing and the cells' hydraulic setup. The program is run where its console texts
# and early stops are the subject.
add_runoff_test(simulator_parameters_test SOURCES simulator_parameters_test.cpp LIBS runoff_simulator)
add_dependencies(simulator_parameters_test runoff_simulation)
add_runoff_test(simulator_network_test SOURCES simulator_network_test.cpp LIBS runoff_simulator)
add_dependencies(simulator_network_test runoff_simulation)
add_runoff_test(simulator_rain_test SOURCES simulator_rain_test.cpp LIBS runoff_simulator)
add_dependencies(simulator_rain_test runoff_simulation)
add_runoff_test(simulator_hydraulics_test SOURCES simulator_hydraulics_test.cpp LIBS runoff_simulator)
