# Units of outside files through UDUNITS-2, when it is found.
if(TARGET runoff_units)
  add_runoff_test(units_test SOURCES units_test.cpp LIBS runoff_units)
endif()
