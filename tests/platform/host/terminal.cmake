# The terminal: the bytes of an update, the key decoder and the terminal
# descriptions.
vandrel_test(terminal_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/terminal_update_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/keys_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/terminfo_test.cpp
    LIBS vandrel_terminal
    LABELS terminal)
