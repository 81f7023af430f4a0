# Writes the version of a source tree as a C++ source defining RunoffVersion() and,
# when VERSION_TEXT is given, as a line of text. Each file is rewritten only when
# its text changes, so that an unchanged version rebuilds nothing.
#
#   cmake -DSOURCE_DIR=DIR -DPROJECT_VERSION=X.Y.Z -DVERSION_SOURCE=FILE.cpp
#         [-DVERSION_TEXT=FILE.txt] [-DGIT_EXECUTABLE=git] -P write_version.cmake
#
# The version is
#   - the git description from the nearest tag vX.Y.Z, without the "v": 0.2.0 on the
#     tagged commit, 0.2.0-3-g1a2b3c4 three commits later, -dirty appended when
#     tracked files are modified;
#   - where no such tag is reachable (clones without tags), PROJECT_VERSION and the
#     short commit hash: 0.2.0-g1a2b3c4, 0.2.0-g1a2b3c4-dirty;
#   - without git, or when SOURCE_DIR is not the top of a git work tree (a source
#     archive unpacked inside some other repository), PROJECT_VERSION.
foreach(required SOURCE_DIR PROJECT_VERSION VERSION_SOURCE)
  if(NOT ${required})
    message(FATAL_ERROR "write_version.cmake needs -D${required}=...")
  endif()
endforeach()

# Sets out_var to the output of git run in SOURCE_DIR, or to "" when git fails.
function(run_git out_var)
  execute_process(COMMAND ${GIT_EXECUTABLE} -C ${SOURCE_DIR} ${ARGN}
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_QUIET
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT status EQUAL 0)
    set(output "")
  endif()
  set(${out_var} "${output}" PARENT_SCOPE)
endfunction()

set(version "${PROJECT_VERSION}")
find_program(GIT_EXECUTABLE git)
if(GIT_EXECUTABLE)
  run_git(top rev-parse --show-toplevel)
  file(REAL_PATH "${SOURCE_DIR}" source_path)
  if(top)
    file(REAL_PATH "${top}" top)
  endif()
  if(top STREQUAL source_path)
    run_git(description describe --tags --match "v[0-9]*" --dirty)
    if(description)
      string(REGEX REPLACE "^v" "" version "${description}")
    else()
      # With --always and a pattern that matched nothing above, describe gives the
      # abbreviated commit, with -dirty as before.
      run_git(commit describe --always --match "v[0-9]*" --dirty)
      if(commit)
        set(version "${PROJECT_VERSION}-g${commit}")
      endif()
    endif()
  endif()
endif()

# Writes text to path unless the file already holds exactly that.
function(write_if_changed path text)
  if(EXISTS "${path}")
    file(READ "${path}" old)
    if(old STREQUAL text)
      return()
    endif()
  endif()
  file(WRITE "${path}" "${text}")
endfunction()

string(REPLACE "\\" "\\\\" quoted "${version}")
string(REPLACE "\"" "\\\"" quoted "${quoted}")
write_if_changed("${VERSION_SOURCE}"
"// Written at build time by version/write_version.cmake from the git description.
#include \"runoff_version.h\"

const char* runoff::RunoffVersion() { return \"${quoted}\"; }
")
if(VERSION_TEXT)
  write_if_changed("${VERSION_TEXT}" "${version}\n")
endif()
