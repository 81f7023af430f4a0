# Read by cpack (CPACK_PROJECT_CONFIG_FILE) when it makes the package: the package
# takes the version that the build compiles into the programs (version/), written
# to CPACK_RUNOFF_VERSION_TEXT. cpack reads this file before it brings the build up
# to date, so the version is written here first: a commit, tag or edit since the
# last build then renames the package and rebuilds the programs alike.
if(CPACK_RUNOFF_WRITE_VERSION)
  execute_process(COMMAND ${CMAKE_COMMAND}
      -DSOURCE_DIR=${CPACK_RUNOFF_SOURCE_DIR}
      -DPROJECT_VERSION=${CPACK_RUNOFF_PROJECT_VERSION}
      -DVERSION_SOURCE=${CPACK_RUNOFF_VERSION_SOURCE}
      -DVERSION_TEXT=${CPACK_RUNOFF_VERSION_TEXT}
      -P ${CPACK_RUNOFF_WRITE_VERSION}
    RESULT_VARIABLE runoff_status)
  if(NOT runoff_status EQUAL 0)
    message(FATAL_ERROR "the version could not be written (${runoff_status})")
  endif()
endif()
if(NOT EXISTS "${CPACK_RUNOFF_VERSION_TEXT}")
  message(FATAL_ERROR "${CPACK_RUNOFF_VERSION_TEXT} is missing")
endif()
file(READ "${CPACK_RUNOFF_VERSION_TEXT}" runoff_version)
string(STRIP "${runoff_version}" runoff_version)
set(CPACK_PACKAGE_VERSION "${runoff_version}")

# A Debian version without a revision may not hold a hyphen: 0.2.0-3-g1a2b3c4-dirty
# becomes 0.2.0+3.g1a2b3c4.dirty and 0.2.0-g1a2b3c4 becomes 0.2.0+g1a2b3c4, which
# dpkg sorts after 0.2.0 and before 0.2.1.
string(FIND "${runoff_version}" "-" runoff_hyphen)
if(runoff_hyphen EQUAL -1)
  set(runoff_debian_version "${runoff_version}")
else()
  string(SUBSTRING "${runoff_version}" 0 ${runoff_hyphen} runoff_release)
  math(EXPR runoff_rest_start "${runoff_hyphen} + 1")
  string(SUBSTRING "${runoff_version}" ${runoff_rest_start} -1 runoff_rest)
  string(REPLACE "-" "." runoff_rest "${runoff_rest}")
  set(runoff_debian_version "${runoff_release}+${runoff_rest}")
endif()
set(CPACK_DEBIAN_PACKAGE_VERSION "${runoff_debian_version}")
