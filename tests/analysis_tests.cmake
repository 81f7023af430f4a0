# The analysis of a finished run: the fit measures, the observed series and the
# run's calendar.
add_runoff_test(analysis_test SOURCES analysis_test.cpp LIBS runoff_analysis)

# Gauge records as the agencies ship them, matched to a run's hours and days.
add_runoff_test(gauge_records_test SOURCES gauge_records_test.cpp LIBS runoff_analysis)

# Gauges by position: the rule that moves a point onto its river, and --lonlat by it.
add_runoff_test(gauge_snapping_test SOURCES gauge_snapping_test.cpp LIBS runoff_analysis)
