// The host's notice: its text for each state of the recording, and where it
// may stand on the terminal's frame.
#include "platform/host/host_notice.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(RecordingNotice, OnlyWhileItsWritesFail) {
    struct Row {
        const char* name;
        RecordingState state;
        const char* reason;
        const char* notice;
    };
    const Row rows[] = {
        {"no --record", RecordingState::off, "", ""},
        {"recording", RecordingState::recording, "No space left on device", ""},
        {"a full disk", RecordingState::failing, "No space left on device",
         "recording stopped: no space left on device"},
        {"a FIFO's reader gone", RecordingState::failing, "no program reads it any more",
         "recording stopped: no program reads it any more"},
    };
    for (const Row& row : rows) {
        RecordingStatus status;
        status.state = row.state;
        status.reason = row.reason;
        EXPECT_EQ(recording_notice(status), row.notice) << row.name;
    }
}

VideoMemory blank() {
    VideoMemory v{};
    v.cells.fill(' ');
    return v;
}

std::string row_of(const VideoMemory& v, int row) {
    const auto start = static_cast<std::size_t>(row - 1) * kScreenColumns;
    return {v.cells.begin() + static_cast<std::ptrdiff_t>(start),
            v.cells.begin() + static_cast<std::ptrdiff_t>(start + kScreenColumns)};
}

TEST(HostNotice, StandsOnRow24WhileTheProgramLeavesItBlank) {
    VideoMemory frame = blank();
    frame.cells[std::size_t{22} * kScreenColumns] = 'x'; // row 23, the program's
    frame.cells[std::size_t{24} * kScreenColumns] = 'y'; // row 25
    EXPECT_TRUE(put_host_notice(frame, "recording stopped: no space left on device"));
    std::string expected = "recording stopped: no space left on device";
    expected.resize(kScreenColumns, ' ');
    EXPECT_EQ(row_of(frame, 24), expected);
    EXPECT_EQ(row_of(frame, 23)[0], 'x');
    EXPECT_EQ(row_of(frame, 25)[0], 'y');
}

TEST(HostNotice, TheProgramsHintGoesFirst) {
    VideoMemory frame = blank();
    frame.cells[std::size_t{23} * kScreenColumns + 79] = 'h'; // the last cell of row 24
    const VideoMemory before = frame;
    EXPECT_FALSE(put_host_notice(frame, "recording stopped: no space left on device"));
    EXPECT_EQ(frame.cells, before.cells);
}

TEST(HostNotice, CutAtTheRowsEndAndNoControlByte) {
    VideoMemory frame = blank();
    std::string notice = "recording stopped: \x1b[2J";
    notice.resize(100, 'z');
    EXPECT_TRUE(put_host_notice(frame, notice));
    EXPECT_EQ(row_of(frame, 24).substr(0, 24), "recording stopped: ?[2Jz");
    EXPECT_EQ(row_of(frame, 24)[79], 'z');
    EXPECT_EQ(row_of(frame, 25), std::string(kScreenColumns, ' ')) << "nothing beyond the row";
}

TEST(HostNotice, NoneLeavesTheFrame) {
    VideoMemory frame = blank();
    EXPECT_FALSE(put_host_notice(frame, ""));
    EXPECT_EQ(row_of(frame, 24), std::string(kScreenColumns, ' '));
}

} // namespace
