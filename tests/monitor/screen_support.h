// Reading the monitor's screen back from video memory.
#pragma once

#include <string>

#include "monitor/monitor_state.h"
#include "nmea/fix_state.h"
#include "platform/console/keyboard.h"
#include "platform/console/video.h"
#include "platform/platform.h"
#include "serial/line_assembler.h"

namespace monitor_test {

// A row as the screen holds it: the text, then blanks to column 80.
inline std::string padded(const std::string& text) {
    std::string row = text;
    row.resize(kScreenColumns, ' ');
    return row;
}

inline std::string row(int r) {
    return video_row(r);
}

} // namespace monitor_test
