# The code-page-437 glyphs of the screen's bytes.
vandrel_test(cp437_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/cp437_test.cpp
             LIBS vandrel_console LABELS console)
