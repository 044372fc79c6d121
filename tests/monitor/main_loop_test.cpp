// The main loop, one pass at a time: keys go into the keyboard buffer and
// bytes through the line assembler, as the terminal and the receive
// interrupt would put them there.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "monitor/main_loop.h"
#include "monitor/monitor.h"
#include "tests/monitor/screen_support.h"
#include "tests/support/machine.h"

using monitor_test::padded;
using monitor_test::row;

namespace {

constexpr int kEsc = 27;
constexpr int kCursorUp = 256 + 72;

// A sentence GGA as a receiver sends it, and lines the decoder turns down.
const char* const kGga = "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n";
const char* const kBadChecksum =
    "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*00\r\n";
const char* const kUnknown = "$GPXYZ,1,2,3*50\r\n";

class MainLoop : public ::testing::Test {
  protected:
    void SetUp() override { fresh_machine(); }

    // One pass. No halt is registered here: key_available, finding no key,
    // halts the processor, which returns at once.
    static bool pass() { return monitor_loop_pass(); }

    static void push(int key) { ASSERT_TRUE(keyboard_push(key)); }

    // The bytes of a line through the assembler, as the interrupt handler
    // gives them.
    static void receive(const char* line) {
        for (const char* p = line; *p != '\0'; ++p) {
            rx_accept_byte(static_cast<std::uint8_t>(*p));
        }
        ASSERT_EQ(line_ready.load(), 1) << line;
    }

    // A finished line that the assembler cannot produce: no '$' in front.
    static void receive_without_start(const char* text) {
        std::memset(sentence_buffer.rx, 0, sizeof sentence_buffer.rx);
        std::memcpy(sentence_buffer.rx, text, std::strlen(text));
        line_ready.store(1);
    }

    static bool status_rows_blank() {
        for (int r = 4; r <= 25; ++r) {
            if (row(r) != padded("")) {
                return false;
            }
        }
        return true;
    }
};

// ---- keys ------------------------------------------------------------------------

struct KeyCase {
    const char* name;
    std::int8_t tz_before;
    std::int32_t dms_before;
    std::vector<int> keys; // one per pass
    int extra_passes;      // passes with no key after them
    std::int8_t tz_after;
    std::int32_t dms_after;
    std::int32_t last_key_after;
};

void PrintTo(const KeyCase& c, std::ostream* os) {
    *os << c.name;
}

const KeyCase kKeyCases[] = {
    {"DToggles", 0, 0, {'d'}, 0, 0, 1, 0},
    {"DTogglesBack", 0, 1, {'d'}, 0, 0, 0, 0},
    {"DTwice", 0, 0, {'d', 'd'}, 0, 0, 0, 0},
    {"UpperCaseDIsNoCommand", 0, 0, {'D'}, 3, 0, 0, 'D'},
    {"PlusSteps", 0, 0, {'+'}, 0, 1, 0, 0},
    {"MinusSteps", 0, 0, {'-'}, 0, -1, 0, 0},
    {"PlusTo23", 22, 0, {'+'}, 0, 23, 0, 0},
    {"MinusToMinus23", -22, 0, {'-'}, 0, -23, 0, 0},
    {"PlusAt23StaysPending", 23, 0, {'+'}, 3, 23, 0, '+'},
    {"MinusAtMinus23StaysPending", -23, 0, {'-'}, 3, -23, 0, '-'},
    {"PendingPlusReplacedByMinus", 23, 0, {'+', '-'}, 2, 22, 0, 0},
    {"PendingMinusReplacedByPlus", -23, 0, {'-', '+'}, 2, -22, 0, 0},
    {"PendingPlusReplacedByD", 23, 0, {'+', 'd'}, 2, 23, 1, 0},
    {"OffsetFromTheCommandLineBeyondTheBoundsStepsTowardThem", -56, 0, {'+', '+'}, 0, -54, 0, 0},
    {"PlusRefusedAboveTheBound", 100, 0, {'+'}, 1, 100, 0, '+'},
    {"MinusFromAboveTheBound", 100, 0, {'-'}, 0, 99, 0, 0},
    {"OtherKeyStaysAndDoesNothing", 5, 0, {kCursorUp}, 2, 5, 0, kCursorUp},
    {"OtherKeyReplacesPendingPlus", 23, 0, {'+', 'x'}, 1, 23, 0, 'x'},
};

class Keys : public MainLoop, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(Keys, Act) {
    const KeyCase& c = GetParam();
    monitor_state.tz_offset = c.tz_before;
    monitor_state.dms_mode = c.dms_before;
    for (const int key : c.keys) {
        push(key);
        EXPECT_FALSE(pass());
    }
    for (int i = 0; i < c.extra_passes; ++i) {
        EXPECT_FALSE(pass());
    }
    EXPECT_EQ(monitor_state.tz_offset, c.tz_after);
    EXPECT_EQ(monitor_state.dms_mode, c.dms_after);
    EXPECT_EQ(monitor_state.last_key, c.last_key_after);
    EXPECT_EQ(monitor_state.sentence_count, 0);
    EXPECT_TRUE(status_rows_blank()); // keys alone never redraw
}

INSTANTIATE_TEST_SUITE_P(Cases, Keys, ::testing::ValuesIn(kKeyCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MainLoop, OneKeyPerPass) {
    push('d');
    push('d');
    push('+');
    EXPECT_FALSE(pass());
    EXPECT_EQ(monitor_state.dms_mode, 1);
    EXPECT_EQ(monitor_state.tz_offset, 0);
    EXPECT_FALSE(pass());
    EXPECT_EQ(monitor_state.dms_mode, 0);
    EXPECT_FALSE(pass());
    EXPECT_EQ(monitor_state.tz_offset, 1);
}

// The decoder brings a negative offset into 0..23 on GGA and GLL; a '-'
// refused at -23 acts on the pass after that.
TEST_F(MainLoop, PendingMinusActsOnceTheOffsetIsRaised) {
    monitor_state.tz_offset = -23;
    push('-');
    EXPECT_FALSE(pass());
    ASSERT_EQ(monitor_state.last_key, '-');
    monitor_state.tz_offset = static_cast<std::int8_t>(monitor_state.tz_offset + 24);
    EXPECT_FALSE(pass());
    EXPECT_EQ(monitor_state.tz_offset, 0);
    EXPECT_EQ(monitor_state.last_key, 0);
}

TEST_F(MainLoop, EscEndsTheLoop) {
    push('d');
    EXPECT_FALSE(pass());
    push(kEsc);
    EXPECT_TRUE(pass());
    EXPECT_EQ(monitor_state.last_key, kEsc);
    EXPECT_EQ(monitor_state.dms_mode, 1);
}

TEST_F(MainLoop, NoKeyNoLineChangesNothing) {
    monitor_state.last_key = 'q';
    EXPECT_FALSE(pass());
    EXPECT_EQ(monitor_state.last_key, 'q');
    EXPECT_EQ(monitor_state.sentence_count, 0);
}

// ---- lines and the redraw ---------------------------------------------------------

TEST_F(MainLoop, FirstRedrawComesWithTheEighthLine) {
    for (int i = 1; i <= 7; ++i) {
        receive(kGga);
        EXPECT_FALSE(pass());
        EXPECT_EQ(monitor_state.sentence_count, i);
        EXPECT_EQ(line_ready.load(), 0); // the line was taken
        EXPECT_TRUE(status_rows_blank()) << "after line " << i;
    }
    receive(kGga);
    EXPECT_FALSE(pass());
    EXPECT_EQ(monitor_state.sentence_count, 8);
    EXPECT_EQ(row(5).substr(0, 4), "UTC+");
    EXPECT_EQ(row(22).substr(0, 4), "0102");
    EXPECT_EQ(monitor_state.detail_index, 1); // one redraw
}

TEST_F(MainLoop, OneLinePerPassAndPassesWithoutALineDoNotCount) {
    receive(kGga);
    EXPECT_FALSE(pass());
    EXPECT_FALSE(pass());
    EXPECT_FALSE(pass());
    EXPECT_EQ(monitor_state.sentence_count, 1);
}

TEST_F(MainLoop, RejectedLinesCountTowardTheRedraw) {
    receive(kBadChecksum);
    ASSERT_FALSE(pass());
    receive(kUnknown);
    ASSERT_FALSE(pass());
    receive_without_start("GPGGA,123519,4807.038,N*00");
    ASSERT_FALSE(pass());
    receive(kBadChecksum);
    ASSERT_FALSE(pass());
    receive(kUnknown);
    ASSERT_FALSE(pass());
    receive_without_start("garbage");
    ASSERT_FALSE(pass());
    receive(kBadChecksum);
    ASSERT_FALSE(pass());
    EXPECT_EQ(monitor_state.sentence_count, 7);
    EXPECT_TRUE(status_rows_blank());
    receive(kUnknown);
    ASSERT_FALSE(pass());
    EXPECT_EQ(monitor_state.sentence_count, 8);
    EXPECT_EQ(row(5).substr(0, 4), "UTC+");
}

TEST_F(MainLoop, RedrawOnEveryEighthLineOnly) {
    for (int i = 1; i <= 24; ++i) {
        receive(kUnknown);
        ASSERT_FALSE(pass());
        EXPECT_EQ(monitor_state.detail_index, i / 8) << "after line " << i;
    }
}

TEST_F(MainLoop, EscWhileALineWaitsDecodesCountsAndRedrawsFirst) {
    monitor_state.sentence_count = 7;
    receive(kGga);
    push(kEsc);
    EXPECT_TRUE(pass());
    EXPECT_EQ(monitor_state.sentence_count, 8);
    EXPECT_EQ(line_ready.load(), 0);
    EXPECT_EQ(row(5).substr(0, 4), "UTC+");
}

TEST_F(MainLoop, EscWhileALineWaitsBeforeTheEighth) {
    monitor_state.sentence_count = 2;
    receive(kGga);
    push(kEsc);
    EXPECT_TRUE(pass());
    EXPECT_EQ(monitor_state.sentence_count, 3);
    EXPECT_EQ(line_ready.load(), 0);
    EXPECT_TRUE(status_rows_blank());
}

// A count that has reached the top of 32 bits wraps and keeps the rhythm.
TEST_F(MainLoop, CountWrapsAndStillRedrawsOnEveryEighth) {
    monitor_state.sentence_count = std::numeric_limits<std::int32_t>::max();
    receive(kUnknown);
    ASSERT_FALSE(pass());
    EXPECT_EQ(monitor_state.sentence_count, std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(monitor_state.detail_index, 1);
    for (int i = 0; i < 8; ++i) {
        receive(kUnknown);
        ASSERT_FALSE(pass());
    }
    EXPECT_EQ(monitor_state.detail_index, 2);
}

TEST_F(MainLoop, KeyAndLineInOnePass) {
    monitor_state.sentence_count = 7;
    receive(kUnknown);
    push('d');
    EXPECT_FALSE(pass());
    // The command acts before the redraw: the position is in the new form.
    EXPECT_EQ(monitor_state.dms_mode, 1);
    EXPECT_EQ(row(6).find("Latitude: 0\xF8"
                          "00'00.00\""),
              0U)
        << row(6);
}

TEST_F(MainLoop, LeavingPutsTheCursorBelowTheDisplayInItsNormalShape) {
    console_set_cursor(0);
    EXPECT_EQ(monitor_leave(), 0);
    const VideoMemory s = video_snapshot();
    EXPECT_EQ(s.cursor_row, 22);
    EXPECT_EQ(s.cursor_column, 0);
    EXPECT_EQ(s.cursor_shape, kCursorUnderline);
}

} // namespace
