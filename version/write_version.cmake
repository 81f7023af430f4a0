# Writes the version of a source tree as a C++ source defining RunoffVersion() and,
# when VERSION_TEXT is given, as a line of text. Each file is rewritten only when
# its text changes, so that an unchanged version rebuilds nothing.
#
#   cmake -DSOURCE_DIR=DIR -DPROJECT_VERSION=X.Y.Z -DVERSION_SOURCE=FILE.cpp
#         [-DVERSION_TEXT=FILE.txt] [-DGIT_EXECUTABLE=git] -P write_version.cmake
#
# The version lives in the tree: it is PROJECT_VERSION, the project version of the
# top CMakeLists.txt. git only tells how far the commit is from the release, the
# last commit that set "VERSION X.Y.Z" in that file; tags play no part, so a clone
# without them says the same:
#   - 0.2.0 on the release commit, 0.2.0-3-g1a2b3c4 three commits later, -dirty
#     appended when tracked files are modified;
#   - where the release commit is not in the history (a shallow clone), 0.2.0 and
#     the short commit hash: 0.2.0-g1a2b3c4, 0.2.0-g1a2b3c4-dirty;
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
    # The abbreviated commit, with -dirty when tracked files are edited (no tag is
    # ever taken for it).
    run_git(commit describe --always --dirty --exclude "*")
    run_git(release log -1 --format=%H -S "VERSION ${PROJECT_VERSION}" -- CMakeLists.txt)
    # In a shallow clone the oldest commit there seems to add every file.
    run_git(shallow rev-parse --is-shallow-repository)
    if(release AND shallow STREQUAL "true")
      run_git(parents rev-list --parents -n 1 ${release})
      if(NOT parents MATCHES " ")
        set(release "")
      endif()
    endif()
    if(commit AND release)
      run_git(distance rev-list --count ${release}..HEAD)
      set(dirty "")
      if(commit MATCHES "-dirty$")
        set(dirty "-dirty")
      endif()
      if(distance STREQUAL "0")
        set(version "${PROJECT_VERSION}${dirty}")
      else()
        set(version "${PROJECT_VERSION}-${distance}-g${commit}")
      endif()
    elseif(commit)
      set(version "${PROJECT_VERSION}-g${commit}")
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
