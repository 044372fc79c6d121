# The emulated path from the line's queue to rx_accept_byte, for callgrind;
# its receiver is the tests' fake source, ahead of the line.
vandrel_capture_bench(path_callgrind ${CMAKE_CURRENT_LIST_DIR}/path_callgrind.cpp
    ${PROJECT_SOURCE_DIR}/tests/support/fake_source.cpp)
target_link_libraries(path_callgrind PRIVATE vandrel_host vandrel_serial)
