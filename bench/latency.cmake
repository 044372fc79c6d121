# From the eighth line's LF to video memory: the whole program on the virtual
# PC, headless, the main thread as the CPU thread serving the line from its
# halt (see README.md). The source is the tests' fake.
add_executable(redraw_latency ${CMAKE_CURRENT_LIST_DIR}/redraw_latency.cpp
    ${PROJECT_SOURCE_DIR}/tests/support/fake_source.cpp)
target_include_directories(redraw_latency PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_definitions(redraw_latency PRIVATE
    VANDREL_BENCH_CAPTURES_DIR="${PROJECT_SOURCE_DIR}/tests/data/captures")
target_link_libraries(redraw_latency PRIVATE vandrel_monitor vandrel_host)
