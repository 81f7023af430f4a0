# runoff_shipped_programs(DIRECTORY OUT_VAR): the executable targets of DIRECTORY
# and of its subdirectories but tests/, bench/ and fuzzing/, that is every program
# that `cmake --install` and the Debian package hold. Call it after the folders of
# the programs are added.
function(runoff_shipped_programs directory out_var)
  set(programs)
  get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      list(APPEND programs ${target})
    endif()
  endforeach()
  get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory ${subdirectories})
    get_filename_component(name ${subdirectory} NAME)
    if(NOT name MATCHES "^(tests|bench|fuzzing)$")
      runoff_shipped_programs(${subdirectory} more)
      list(APPEND programs ${more})
    endif()
  endforeach()
  set(${out_var} ${programs} PARENT_SCOPE)
endfunction()
