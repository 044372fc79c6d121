# The emulated path from the line's queue to rx_accept_byte, for callgrind.
add_executable(path_callgrind ${CMAKE_CURRENT_LIST_DIR}/path_callgrind.cpp)
target_include_directories(path_callgrind PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_definitions(path_callgrind PRIVATE
    VANDREL_BENCH_CAPTURES_DIR="${PROJECT_SOURCE_DIR}/tests/data/captures")
target_link_libraries(path_callgrind PRIVATE vandrel_host vandrel_serial vandrel_test_support)
