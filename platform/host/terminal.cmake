# The terminal: the presenter, the screen's updates, the key decoder and the
# terminal's description. terminfo alone (libtinfo), no screen library.
find_package(PkgConfig QUIET)
if(PKG_CONFIG_FOUND)
    pkg_check_modules(TINFO QUIET IMPORTED_TARGET tinfo)
endif()
if(TARGET PkgConfig::TINFO)
    set(vandrel_tinfo PkgConfig::TINFO)
else()
    # Without pkg-config, or where ncurses is built without a separate
    # tinfo: the library that holds the terminfo functions.
    find_library(vandrel_tinfo NAMES tinfo ncursesw REQUIRED)
    find_path(vandrel_term_h term.h PATH_SUFFIXES ncursesw REQUIRED)
endif()
find_package(Threads REQUIRED)

add_library(vandrel_terminal STATIC
    ${CMAKE_CURRENT_LIST_DIR}/keys.cpp
    ${CMAKE_CURRENT_LIST_DIR}/terminal.cpp
    ${CMAKE_CURRENT_LIST_DIR}/terminal_update.cpp
    ${CMAKE_CURRENT_LIST_DIR}/terminfo.cpp)
target_include_directories(vandrel_terminal PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(vandrel_terminal PUBLIC vandrel_console PRIVATE ${vandrel_tinfo} Threads::Threads)
if(vandrel_term_h)
    target_include_directories(vandrel_terminal PRIVATE ${vandrel_term_h})
endif()
