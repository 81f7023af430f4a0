# The model as a BMI component: librunoff_bmi.so loaded with dlopen as a coupling
# framework loads it, against the simulator's result files.
if(TARGET runoff_bmi)
  add_runoff_test(bmi_test SOURCES bmi_test.cpp LIBS runoff_simulator ${CMAKE_DL_LIBS})
  target_include_directories(bmi_test PRIVATE ${CMAKE_SOURCE_DIR}/bmi)
  target_compile_definitions(bmi_test PRIVATE
    RUNOFF_BMI_LIBRARY="$<TARGET_FILE:runoff_bmi>" RUNOFF_EXAMPLE_DIR="${CMAKE_SOURCE_DIR}/examples/luxembourg")
  add_dependencies(bmi_test runoff_bmi)
  if(RUNOFF_NETCDF_TARGET)
    target_compile_definitions(bmi_test PRIVATE RUNOFF_HAVE_NETCDF)
  endif()
endif()
