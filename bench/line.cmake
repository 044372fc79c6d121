# The serial line and the interrupt path: lines lost at 115200, the cost of
# one interrupt, and the line thread's CPU with a 1 Hz receiver at 9600.
add_executable(line_bench ${CMAKE_CURRENT_LIST_DIR}/line_bench.cpp
    ${PROJECT_SOURCE_DIR}/platform/host/line.cpp
    ${PROJECT_SOURCE_DIR}/platform/host/line_format.cpp)
target_link_libraries(line_bench PRIVATE vandrel_serial vandrel_nmea benchmark::benchmark)
