// The console rules, read back from video memory.
#include <gtest/gtest.h>

#include <string>

#include "platform/console/keyboard.h"
#include "platform/console/video.h"
#include "platform/platform.h"

namespace {

class Console : public ::testing::Test {
  protected:
    void SetUp() override {
        video_reset();
        keyboard_reset();
    }
    static std::string row(int r) { return video_row(r); }
    static std::string blanks(std::size_t n) { return std::string(n, ' '); }
};

TEST_F(Console, FormattedWriteStoresEveryByteItProduced) {
    console_goto(1, 5);
    console_write("N%cS", 0);
    const std::string r = row(5);
    EXPECT_EQ(r.substr(0, 3), std::string("N\0S", 3));
    const VideoSnapshot s = video_snapshot();
    EXPECT_EQ(s.cursor_column, 3);
    EXPECT_EQ(s.cursor_row, 4);
}

TEST_F(Console, WrapsPastColumn80AndScrollsBelowRow25) {
    console_goto(79, 1);
    console_write("abc");
    EXPECT_EQ(row(1).substr(78), "ab");
    EXPECT_EQ(row(2).substr(0, 1), "c");

    console_goto(1, 25);
    console_write("last\nnew");
    EXPECT_EQ(row(24).substr(0, 4), "last");
    EXPECT_EQ(row(25).substr(0, 3), "new");
    EXPECT_EQ(row(1).substr(0, 1), "c"); // row 2 moved up
}

TEST_F(Console, ClearToEndOfLineKeepsTheCursor) {
    console_goto(1, 3);
    console_write("%s", std::string(80, 'x').substr(0, 60).c_str());
    console_goto(11, 3);
    console_clear_eol();
    EXPECT_EQ(row(3), std::string(10, 'x') + blanks(70));
    EXPECT_EQ(video_snapshot().cursor_column, 10);
}

TEST_F(Console, LineFormEndsWithNewline) {
    console_write_line("Vandrel");
    console_write_char(0xDB);
    EXPECT_EQ(row(1).substr(0, 8), "Vandrel ");
    EXPECT_EQ(static_cast<unsigned char>(row(2)[0]), 0xDB);
}

TEST_F(Console, ClearBlanksAndHomesTheCursor) {
    console_goto(40, 12);
    console_write("x");
    console_clear();
    EXPECT_EQ(row(12), blanks(80));
    const VideoSnapshot s = video_snapshot();
    EXPECT_EQ(s.cursor_column, 0);
    EXPECT_EQ(s.cursor_row, 0);
}

TEST_F(Console, CursorShapes) {
    const struct {
        int shape;
        std::uint16_t scan_lines;
    } cases[] = {{0, kCursorHidden},
                 {1, kCursorBlock},
                 {2, kCursorUnderline},
                 {5, kCursorUnderline},
                 {-1, kCursorUnderline}};
    for (const auto& c : cases) {
        console_set_cursor(c.shape);
        EXPECT_EQ(video_snapshot().cursor_shape, c.scan_lines) << "shape " << c.shape;
    }
}

TEST_F(Console, KeysQueueInOrderAndStayUntilRead) {
    EXPECT_EQ(key_available(), 0);
    EXPECT_EQ(key_available(), 0);
    ASSERT_TRUE(keyboard_push('d'));
    ASSERT_TRUE(keyboard_push(kKeyExtended + 0x3B)); // F1
    EXPECT_NE(key_available(), 0);
    EXPECT_NE(key_available(), 0);
    EXPECT_EQ(key_read(), 'd');
    EXPECT_EQ(key_read(), kKeyExtended + 0x3B);
    EXPECT_EQ(key_available(), 0);
}

TEST_F(Console, FullKeyboardBufferDropsTheKey) {
    for (int i = 0; i < 15; ++i) {
        EXPECT_TRUE(keyboard_push('a' + i));
    }
    EXPECT_FALSE(keyboard_push('z'));
    EXPECT_EQ(key_read(), 'a');
}

} // namespace
