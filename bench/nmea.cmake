# The decoder and the line assembler: Google Benchmark for time, and a
# plain driver for callgrind's instruction counts (see README.md).
set(vandrel_bench_captures ${PROJECT_SOURCE_DIR}/tests/data/captures)
foreach(target nmea_bench nmea_callgrind)
    add_executable(${target} ${CMAKE_CURRENT_SOURCE_DIR}/${target}.cpp)
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
    target_compile_definitions(${target} PRIVATE
        VANDREL_BENCH_CAPTURES_DIR="${vandrel_bench_captures}")
    target_link_libraries(${target} PRIVATE vandrel_nmea)
endforeach()
target_link_libraries(nmea_bench PRIVATE benchmark::benchmark)
