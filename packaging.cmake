# Installation and the Debian package: the program in bin/, its manual page
# in share/man/man1/. The package's dependencies are computed from the
# program's shared libraries (dpkg-shlibdeps), not written by hand.
include(GNUInstallDirs)
install(TARGETS vandrel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# Debian keeps manual pages compressed.
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/vandrel.1.gz
    COMMAND gzip -9n -c ${PROJECT_SOURCE_DIR}/doc/vandrel.1 > ${PROJECT_BINARY_DIR}/vandrel.1.gz
    DEPENDS ${PROJECT_SOURCE_DIR}/doc/vandrel.1 VERBATIM)
add_custom_target(manual ALL DEPENDS ${PROJECT_BINARY_DIR}/vandrel.1.gz)
install(FILES ${PROJECT_BINARY_DIR}/vandrel.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vandrel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Vandrel developers <dev@vandrel.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "console monitor for NMEA 0183 GPS receivers on a serial line")
set(CPACK_PACKAGE_DESCRIPTION
    "Shows local time, fix, position, altitude, speed, dilution of precision, the satellites used and a live signal-strength bar chart of an NMEA 0183 receiver on an 80x25 text screen. Receivers on serial and USB ports, files, TCP streams and gpsd.")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
