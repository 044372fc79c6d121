# The serial lines: one line thread per attached COM port.
target_sources(vandrel_host PRIVATE ${CMAKE_CURRENT_LIST_DIR}/line.cpp)
