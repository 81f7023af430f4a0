# The Python module runoff with Debian's pytest, imported from the build tree.
if(TARGET runoff_python)
  add_test(NAME python.runoff
    COMMAND ${RUNOFF_PYTHON_EXECUTABLE} -m pytest -q -p no:cacheprovider ${CMAKE_SOURCE_DIR}/python/tests)
  set_tests_properties(python.runoff PROPERTIES
    ENVIRONMENT "PYTHONPATH=${RUNOFF_PYTHON_PATH};RUNOFF_EXAMPLE_DIR=${CMAKE_SOURCE_DIR}/examples/luxembourg;PYTHONDONTWRITEBYTECODE=1")
endif()
