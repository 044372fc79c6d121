# One update of the terminal, diff and encoding, over the monitor's own
# screens from the captures: a plain driver for callgrind (see README.md).
vandrel_capture_bench(terminal_update_callgrind
    ${CMAKE_CURRENT_LIST_DIR}/terminal_update_callgrind.cpp ${PROJECT_SOURCE_DIR}/monitor/screen.cpp)
target_link_libraries(terminal_update_callgrind PRIVATE vandrel_terminal vandrel_nmea vandrel_console)
