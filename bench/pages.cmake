# One redraw of each page in video memory, over the captures: console
# operations and cells changed, and a driver for callgrind (see README.md);
# a day of a 10 Hz receiver through the fix and line pages' counts.
vandrel_capture_bench(page_redraw ${CMAKE_CURRENT_LIST_DIR}/page_redraw.cpp)
target_link_libraries(page_redraw PRIVATE vandrel_monitor vandrel_console vandrel_pc)
add_executable(fix_line_day ${CMAKE_CURRENT_LIST_DIR}/fix_line_day.cpp)
target_include_directories(fix_line_day PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(fix_line_day PRIVATE vandrel_monitor vandrel_console vandrel_pc)
