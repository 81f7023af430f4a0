# cmake -DWRITE_VERSION=write_version.cmake -DPACKAGE_VERSION=package_version.cmake
#       -DWORK_DIR=DIR -P version_test.cmake
#
# Runs the build's version script on scratch git repositories in WORK_DIR and
# checks the version it writes at each stage of a repository's life (the tree's
# version 0.2.0, set by a release commit; tags that say otherwise), and the Debian
# version that cpack makes of it.
find_program(GIT_EXECUTABLE git REQUIRED)
set(failures 0)

function(git)
  execute_process(COMMAND ${GIT_EXECUTABLE} -C ${repo} -c user.name=Tester
      -c user.email=tester@example.invalid -c commit.gpgsign=false -c tag.gpgsign=false ${ARGN}
    RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE error)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "git ${ARGN}: ${error}")
  endif()
endfunction()

function(short_hash out_var)
  execute_process(COMMAND ${GIT_EXECUTABLE} -C ${repo} rev-parse --short HEAD
    OUTPUT_VARIABLE hash OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(${out_var} ${hash} PARENT_SCOPE)
endfunction()

# Runs the script on source_dir and compares both written files with expected,
# and the package's version with expected_debian, which dpkg must accept.
function(expect_version case source_dir expected expected_debian)
  set(source ${WORK_DIR}/version.cpp)
  set(text ${WORK_DIR}/version.txt)
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${source_dir} -DPROJECT_VERSION=0.2.0
      -DVERSION_SOURCE=${source} -DVERSION_TEXT=${text} -P ${WRITE_VERSION}
    RESULT_VARIABLE status ERROR_VARIABLE error)
  file(READ ${text} written_text)
  file(READ ${source} written_source)
  if(NOT status EQUAL 0 OR NOT written_text STREQUAL "${expected}\n"
     OR NOT written_source MATCHES "RunoffVersion\\(\\) { return \"${expected}\"; }")
    message(SEND_ERROR "${case}: expected ${expected}, got \"${written_text}\" (status ${status}) ${error}")
    math(EXPR failures "${failures} + 1")
  endif()
  set(CPACK_RUNOFF_VERSION_TEXT ${text})
  include(${PACKAGE_VERSION})
  execute_process(COMMAND dpkg --validate-version "${CPACK_DEBIAN_PACKAGE_VERSION}"
    RESULT_VARIABLE valid OUTPUT_QUIET ERROR_QUIET)
  if(NOT CPACK_DEBIAN_PACKAGE_VERSION STREQUAL expected_debian OR NOT valid EQUAL 0)
    message(SEND_ERROR "${case}: expected the Debian version ${expected_debian}, got "
      "${CPACK_DEBIAN_PACKAGE_VERSION} (dpkg --validate-version: ${valid})")
    math(EXPR failures "${failures} + 1")
  endif()
  set(failures ${failures} PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
set(repo ${WORK_DIR}/repo)
file(MAKE_DIRECTORY ${repo}/sub)
file(WRITE ${repo}/a.txt "one\n")
file(WRITE ${repo}/CMakeLists.txt "project(demo VERSION 0.1.0 LANGUAGES CXX)\n")

expect_version("folder that is no repository" ${repo} "0.2.0" "0.2.0")

git(init -q)
git(add a.txt CMakeLists.txt)
git(commit -q -m one)
short_hash(first)
# The tree says 0.1.0: no commit set 0.2.0, so the commit tells where it stands.
expect_version("commit before the release" ${repo} "0.2.0-g${first}" "0.2.0+g${first}")
# A source tree inside another project's repository is not described by it.
expect_version("folder below the repository's top" ${repo}/sub "0.2.0" "0.2.0")

file(WRITE ${repo}/CMakeLists.txt "project(demo VERSION 0.2.0 LANGUAGES CXX)\n")
git(commit -q -a -m "Release 0.2.0")
short_hash(release)
expect_version("the release commit" ${repo} "0.2.0" "0.2.0")
# Tags play no part: the version is the tree's, with or without them.
git(tag -a v0.3.0 -m "version 0.3.0")
git(tag -a release-7 -m "not a version tag")
expect_version("the release commit with a tag of another version" ${repo} "0.2.0" "0.2.0")

# Unchanged text leaves the files alone, so that nothing is rebuilt; a new
# version rewrites them.
execute_process(COMMAND touch -d 2001-01-01 ${WORK_DIR}/version.cpp ${WORK_DIR}/version.txt)
expect_version("the release commit again" ${repo} "0.2.0" "0.2.0")
file(TIMESTAMP ${WORK_DIR}/version.cpp unchanged_stamp "%Y")
if(NOT unchanged_stamp STREQUAL "2001")
  message(SEND_ERROR "an unchanged version rewrote the generated source")
  math(EXPR failures "${failures} + 1")
endif()

file(WRITE ${repo}/a.txt "one, edited\n")
expect_version("edited release" ${repo} "0.2.0-dirty" "0.2.0+dirty")
file(TIMESTAMP ${WORK_DIR}/version.cpp changed_stamp "%Y")
if(changed_stamp STREQUAL "2001")
  message(SEND_ERROR "a new version left the generated source as it was")
  math(EXPR failures "${failures} + 1")
endif()
git(commit -q -a -m two)
short_hash(second)
expect_version("a commit after the release" ${repo} "0.2.0-1-g${second}" "0.2.0+1.g${second}")
file(WRITE ${repo}/a.txt "three\n")
expect_version("edited file after the release" ${repo} "0.2.0-1-g${second}-dirty" "0.2.0+1.g${second}.dirty")
git(checkout -q -- a.txt)

# A shallow clone holds no release commit: the version and the commit.
set(shallow ${WORK_DIR}/shallow)
execute_process(COMMAND ${GIT_EXECUTABLE} clone -q --depth 1 file://${repo} ${shallow} RESULT_VARIABLE cloned)
if(NOT cloned EQUAL 0)
  message(FATAL_ERROR "git clone --depth 1 failed")
endif()
expect_version("shallow clone" ${shallow} "0.2.0-g${second}" "0.2.0+g${second}")

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} version cases failed")
endif()
message(STATUS "all version cases passed")
