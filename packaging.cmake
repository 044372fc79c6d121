# Installation and the Debian package: the program in bin/, its manual page
# in share/man/man1/, the changelog and the copyright file in
# share/doc/vandrel/. The package's dependencies are computed from the
# program's shared libraries (dpkg-shlibdeps), not written by hand.
include(GNUInstallDirs)
install(TARGETS vandrel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# Debian strips the compiler's notes along with the symbols.
install(CODE "execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/vandrel\"
    COMMAND_ERROR_IS_FATAL ANY)")

# Debian keeps manual pages and changelogs compressed, without a time stamp.
function(vandrel_gzip source target)
    add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/${target}
        COMMAND gzip -9n -c ${PROJECT_SOURCE_DIR}/${source} > ${PROJECT_BINARY_DIR}/${target}
        DEPENDS ${PROJECT_SOURCE_DIR}/${source} VERBATIM)
endfunction()
vandrel_gzip(doc/vandrel.1 vandrel.1.gz)
vandrel_gzip(doc/changelog changelog.gz)
add_custom_target(package_docs ALL DEPENDS ${PROJECT_BINARY_DIR}/vandrel.1.gz
                                           ${PROJECT_BINARY_DIR}/changelog.gz)
install(FILES ${PROJECT_BINARY_DIR}/vandrel.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_BINARY_DIR}/changelog.gz ${PROJECT_SOURCE_DIR}/doc/copyright
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/vandrel)

# The changelog's newest entry is this version's: a new version needs an
# entry of its own.
file(STRINGS ${PROJECT_SOURCE_DIR}/doc/changelog changelog_top LIMIT_COUNT 1)
if(NOT changelog_top MATCHES "^vandrel \\(${PROJECT_VERSION}\\) ")
    message(FATAL_ERROR "doc/changelog begins '${changelog_top}', not with version ${PROJECT_VERSION}")
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vandrel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Vandrel developers <dev@vandrel.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "console monitor for NMEA 0183 GPS receivers on a serial line")
# Lines of at most 80 characters; CPack indents them and turns an empty line
# into the ' .' of a new paragraph.
set(CPACK_PACKAGE_DESCRIPTION [=[
Vandrel listens to a GPS receiver that speaks NMEA 0183 and shows, on an
80x25 text screen, the local time and date, the fix quality and mode, the
position, altitude, speed and heading, the dilution of precision, the
satellites in view and in use, and a live bar chart of the signal-to-noise
ratios of PRNs 1 to 32. Nothing is ever sent to the receiver.

The receiver may sit on a serial or USB port, or arrive as a file to
replay, a TCP stream or the NMEA that gpsd relays; a built-in simulated
receiver needs none. What comes off the line can be recorded to a file.]=])
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
