# The Debian package runoff-tools, made from a Release build with
#   cpack -G DEB --config build/release/CPackConfig.cmake
# It holds what `cmake --install` puts under the prefix /usr: the programs in
# /usr/bin, the documents and the example basin in /usr/share/doc/runoff-tools/, and
# a manual page per program in /usr/share/man/man1 (cmake/manual_pages.cmake).
# Its dependencies are found by dpkg-shlibdeps from the shared libraries that the
# programs link, so that oneTBB, GDAL and any library linked later are declared
# without a list to keep up to date here.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME runoff-tools)
set(CPACK_PACKAGE_VENDOR "Runoff tools developers")
set(CPACK_PACKAGE_CONTACT "Runoff tools developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "distributed rainfall-runoff simulation on a 30 arc-second grid")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "runoff_simulation routes an hourly rain series through every cell of the
selected rivers of a basin with a kinematic wave scheme and writes daily and
hourly discharge grids; discharge_image draws one picture per simulated hour and
discharge_extract writes one cell's hourly series. prepare_basin, prepare_rain,
prepare_pet and make_storm turn an elevation model, a rain stack and potential
evapotranspiration into a run folder. An
example basin is in /usr/share/doc/runoff-tools/examples.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_NAME runoff-tools)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# runoff-tools_VERSION_ARCH.deb
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)

# The version is the one compiled into the programs, known only at build time:
# package_version.cmake brings it up to date when cpack runs, before cpack builds
# and installs the programs.
set(CPACK_RUNOFF_WRITE_VERSION ${PROJECT_SOURCE_DIR}/version/write_version.cmake)
set(CPACK_RUNOFF_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_RUNOFF_PROJECT_VERSION ${PROJECT_VERSION})
set(CPACK_RUNOFF_VERSION_SOURCE ${RUNOFF_VERSION_SOURCE})
set(CPACK_RUNOFF_VERSION_TEXT ${RUNOFF_VERSION_TEXT})
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/package_version.cmake)

include(CPack)
