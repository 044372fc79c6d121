# The terminal: the presenter, the screen's updates, the key decoder and the
# terminal's description. terminfo alone (libtinfo), no screen library.
find_package(PkgConfig REQUIRED)
pkg_check_modules(TINFO QUIET IMPORTED_TARGET tinfo)
if(TARGET PkgConfig::TINFO)
    set(vandrel_tinfo PkgConfig::TINFO)
else()
    # Where ncurses is built without a separate tinfo, its own library holds
    # the terminfo functions.
    pkg_check_modules(NCURSESW REQUIRED IMPORTED_TARGET ncursesw)
    set(vandrel_tinfo PkgConfig::NCURSESW)
endif()
find_package(Threads REQUIRED)

add_library(vandrel_terminal STATIC
    ${CMAKE_CURRENT_LIST_DIR}/keys.cpp
    ${CMAKE_CURRENT_LIST_DIR}/terminal.cpp
    ${CMAKE_CURRENT_LIST_DIR}/terminal_update.cpp
    ${CMAKE_CURRENT_LIST_DIR}/terminfo.cpp)
target_include_directories(vandrel_terminal PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(vandrel_terminal PUBLIC vandrel_console PRIVATE ${vandrel_tinfo} Threads::Threads)
