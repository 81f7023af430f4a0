# Position-independent copies of the model's static libraries for the shared
# library and the Python module. The programs keep their own, non-PIC builds: code
# built for a shared object reaches its thread-local data through the dynamic
# loader, which the programs neither need nor declare.
#
# runoff_pic_copy(TARGET) makes TARGET_pic from TARGET's sources, include folders,
# definitions and options, linked to the _pic copies of the runoff_ libraries that
# TARGET links (which must be made first) and to the same outside libraries.
# The outside libraries they link, found again here: imported targets belong to
# the folder that found them.
find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)
if(RUNOFF_WITH_TBB)
  find_package(TBB CONFIG QUIET)
endif()

function(runoff_pic_copy target)
  get_target_property(sources ${target} SOURCES)
  get_target_property(folder ${target} SOURCE_DIR)
  set(absolute)
  foreach(source ${sources})
    if(IS_ABSOLUTE ${source})
      list(APPEND absolute ${source})
    else()
      list(APPEND absolute ${folder}/${source})
    endif()
  endforeach()
  add_library(${target}_pic STATIC ${absolute})
  # Nothing of these is exported: without interposition the compiler may inline and
  # call directly as in the programs' build.
  set_target_properties(${target}_pic PROPERTIES POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  foreach(property INCLUDE_DIRECTORIES COMPILE_DEFINITIONS COMPILE_OPTIONS)
    get_target_property(values ${target} ${property})
    if(values)
      set_property(TARGET ${target}_pic PROPERTY ${property} ${values})
    endif()
  endforeach()
  target_compile_options(${target}_pic PRIVATE -fno-semantic-interposition)
  get_target_property(interface ${target} INTERFACE_INCLUDE_DIRECTORIES)
  if(interface)
    target_include_directories(${target}_pic PUBLIC ${interface})
  endif()
  get_target_property(libraries ${target} LINK_LIBRARIES)
  if(libraries)
    foreach(library ${libraries})
      if(TARGET ${library}_pic)
        target_link_libraries(${target}_pic PUBLIC ${library}_pic)
      else()
        target_link_libraries(${target}_pic PUBLIC ${library})
      endif()
    endforeach()
  endif()
  get_target_property(dependencies ${target} MANUALLY_ADDED_DEPENDENCIES)
  if(dependencies)
    add_dependencies(${target}_pic ${dependencies})
  endif()
endfunction()
