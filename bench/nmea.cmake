# The decoder and the line assembler: Google Benchmark for time, and a
# plain driver for callgrind's instruction counts (see README.md).
foreach(target nmea_bench nmea_callgrind)
    vandrel_capture_bench(${target} ${CMAKE_CURRENT_LIST_DIR}/${target}.cpp)
    target_link_libraries(${target} PRIVATE vandrel_nmea)
endforeach()
target_link_libraries(nmea_bench PRIVATE benchmark::benchmark)
