# Post-processor tests: the library's formulas, then the two programs run in
# scratch folders, then the conformance cases.
add_runoff_test(postprocess_library_test SOURCES postprocess_library_test.cpp
  LIBS runoff_postprocess)

add_library(postprocess_fixture STATIC postprocess_fixture.cpp)
target_link_libraries(postprocess_fixture PUBLIC test_support)

foreach(area startup image extract conformance fault)
  add_runoff_test(postprocess_${area}_test SOURCES postprocess_${area}_test.cpp
    LIBS postprocess_fixture)
  target_compile_definitions(postprocess_${area}_test PRIVATE
    DISCHARGE_IMAGE="$<TARGET_FILE:discharge_image>"
    DISCHARGE_EXTRACT="$<TARGET_FILE:discharge_extract>")
  add_dependencies(postprocess_${area}_test discharge_image discharge_extract)
endforeach()

add_runoff_test(postprocess_arguments_test SOURCES postprocess_arguments_test.cpp argument_runs.cpp
  LIBS postprocess_fixture runoff_cli)
target_compile_definitions(postprocess_arguments_test PRIVATE
  DISCHARGE_IMAGE="$<TARGET_FILE:discharge_image>"
  DISCHARGE_EXTRACT="$<TARGET_FILE:discharge_extract>")
add_dependencies(postprocess_arguments_test discharge_image discharge_extract)
