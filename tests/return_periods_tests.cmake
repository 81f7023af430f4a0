# discharge_return_periods: the fit and the annual maxima as functions, and the
# program on generated multi-year runs when it is built (GDAL and netCDF found).
add_runoff_test(return_periods_test SOURCES return_periods_test.cpp LIBS runoff_return_periods)
