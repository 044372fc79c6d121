# The yardstick for the side-by-side measurement: the least a monitor does
# here, built from the program's own line assembler and decoder.
add_executable(floor_monitor ${CMAKE_CURRENT_LIST_DIR}/floor_monitor.cpp)
target_link_libraries(floor_monitor PRIVATE vandrel_line vandrel_nmea)
