# The terminal: the bytes of an update, the key decoder and the terminal
# descriptions as plain tests; the whole in tmux, driven by a stand-in for the
# program's CPU thread, under each terminal type.
vandrel_test(terminal_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/terminal_update_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/keys_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/terminfo_test.cpp
    LIBS vandrel_terminal
    LABELS terminal)

add_executable(terminal_harness ${CMAKE_CURRENT_LIST_DIR}/terminal_harness.cpp)
target_link_libraries(terminal_harness PRIVATE vandrel_terminal)
vandrel_test(terminal_tmux_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/terminal_test.cpp
    LABELS threads)
target_compile_definitions(terminal_tmux_tests PRIVATE
    TERMINAL_HARNESS="$<TARGET_FILE:terminal_harness>")
add_dependencies(terminal_tmux_tests terminal_harness)
