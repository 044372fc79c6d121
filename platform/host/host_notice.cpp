#include "platform/host/host_notice.h"

#include <cctype>

std::string recording_notice(const RecordingStatus& status) {
    if (status.state != RecordingState::failing) {
        return {};
    }
    std::string reason = status.reason;
    // strerror's capital, as the middle of a sentence has it not.
    if (!reason.empty()) {
        reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
    }
    return "recording stopped: " + reason;
}

bool put_host_notice(VideoMemory& frame, std::string_view notice) {
    if (notice.empty()) {
        return false;
    }
    const auto start = static_cast<std::size_t>(kHostNoticeRow - 1) * kScreenColumns;
    for (std::size_t c = 0; c < kScreenColumns; ++c) {
        if (frame.cells[start + c] != ' ') {
            return false;
        }
    }
    for (std::size_t c = 0; c < notice.size() && c < kScreenColumns; ++c) {
        const auto byte = static_cast<unsigned char>(notice[c]);
        frame.cells[start + c] = byte < 0x20 || byte > 0x7E ? '?' : byte;
    }
    return true;
}
