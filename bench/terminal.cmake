# One update of the terminal, diff and encoding, over the monitor's own
# screens from the captures: a plain driver for callgrind (see README.md).
add_executable(terminal_update_callgrind ${CMAKE_CURRENT_LIST_DIR}/terminal_update_callgrind.cpp
    ${PROJECT_SOURCE_DIR}/monitor/screen.cpp)
target_include_directories(terminal_update_callgrind PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_definitions(terminal_update_callgrind PRIVATE
    VANDREL_BENCH_CAPTURES_DIR="${PROJECT_SOURCE_DIR}/tests/data/captures")
target_link_libraries(terminal_update_callgrind PRIVATE vandrel_terminal vandrel_nmea vandrel_console)
