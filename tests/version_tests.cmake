# The version written at build time (version/write_version.cmake), from scratch
# repositories: before the release commit, on it, commits after it, edits, tags
# that say another version, a shallow clone, no repository; the generated files are left alone while the version stays; and the
# Debian version of the package made of each (cmake/package_version.cmake).
add_test(NAME version_from_git
  COMMAND ${CMAKE_COMMAND}
    -DWRITE_VERSION=${PROJECT_SOURCE_DIR}/version/write_version.cmake
    -DPACKAGE_VERSION=${PROJECT_SOURCE_DIR}/cmake/package_version.cmake
    -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/version_test
    -P ${CMAKE_CURRENT_SOURCE_DIR}/version_test.cmake)
