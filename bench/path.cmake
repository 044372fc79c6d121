# The emulated path from the line's queue to rx_accept_byte, for callgrind;
# its receiver is the tests' fake source, ahead of the line.
add_executable(path_callgrind ${CMAKE_CURRENT_LIST_DIR}/path_callgrind.cpp
    ${PROJECT_SOURCE_DIR}/tests/support/fake_source.cpp)
target_include_directories(path_callgrind PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_definitions(path_callgrind PRIVATE
    VANDREL_BENCH_CAPTURES_DIR="${PROJECT_SOURCE_DIR}/tests/data/captures")
target_link_libraries(path_callgrind PRIVATE vandrel_host vandrel_serial)
