# The analysis of a finished run: the fit measures, the observed series and the
# run's calendar.
add_runoff_test(analysis_test SOURCES analysis_test.cpp LIBS runoff_analysis)
