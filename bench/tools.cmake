# The capture player that the side-by-side measurement feeds both monitors with.
add_executable(nmea_feed ${CMAKE_CURRENT_LIST_DIR}/nmea_feed.cpp)
