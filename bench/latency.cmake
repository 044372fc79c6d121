# From the eighth line's LF on the line to video memory: the whole program
# with the line thread on the virtual PC, headless (see README.md).
add_executable(redraw_latency ${CMAKE_CURRENT_LIST_DIR}/redraw_latency.cpp)
target_include_directories(redraw_latency PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_definitions(redraw_latency PRIVATE
    VANDREL_BENCH_CAPTURES_DIR="${PROJECT_SOURCE_DIR}/tests/data/captures")
target_link_libraries(redraw_latency PRIVATE vandrel_monitor vandrel_host)
