# The calibration (built when NLopt and PLplot are found): a candidate against the
# simulator's result bytes, a synthetic truth, repeatability and the stops.
if(TARGET runoff_calibrate)
  add_runoff_test(calibration_test SOURCES calibration_test.cpp LIBS runoff_calibration)
  target_compile_definitions(calibration_test PRIVATE
    RUNOFF_CALIBRATE="$<TARGET_FILE:runoff_calibrate>")
  add_dependencies(calibration_test runoff_calibrate)
endif()
