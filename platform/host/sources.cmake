# The serial line's sources and the host options.
target_sources(vandrel_host PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/file_source.cpp
    ${CMAKE_CURRENT_LIST_DIR}/options.cpp
    ${CMAKE_CURRENT_LIST_DIR}/sim_receiver.cpp
    ${CMAKE_CURRENT_LIST_DIR}/socket_source.cpp
    ${CMAKE_CURRENT_LIST_DIR}/source_factory.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tty_source.cpp)
# The simulated receiver completes its sentences with the decoder's checksum.
target_link_libraries(vandrel_host PUBLIC vandrel_nmea)
