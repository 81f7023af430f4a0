# runoff_ensemble: the statistics, the members' rain and the ensemble run against
# runoff_simulation's results for the same rain.
add_runoff_test(forecast_test SOURCES forecast_test.cpp LIBS runoff_forecast)
add_dependencies(forecast_test runoff_simulation)
