# The serial line and the interrupt path: lines lost at 115200, the cost of
# one interrupt, and the CPU thread's cost with a 1 Hz receiver at 9600. The
# source is the tests' fake.
add_executable(line_bench ${CMAKE_CURRENT_LIST_DIR}/line_bench.cpp
    ${PROJECT_SOURCE_DIR}/tests/support/fake_source.cpp
    ${PROJECT_SOURCE_DIR}/tests/support/program_globals.cpp)
target_link_libraries(line_bench PRIVATE vandrel_host vandrel_monitor vandrel_serial vandrel_nmea
    benchmark::benchmark)
