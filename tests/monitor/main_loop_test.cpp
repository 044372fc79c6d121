// The main loop, one pass at a time: keys go into the keyboard buffer and
// bytes through the line assembler, as the terminal and the receive
// interrupt would put them there.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "monitor/fix_watch.h"
#include "monitor/main_loop.h"
#include "monitor/pages.h"
#include "nmea/nmea.h"
#include "platform/pc/bios_timer.h"
#include "platform/pc/machine.h"
#include "platform/pc/pc.h"
#include "serial/serial_driver.h"
#include "tests/monitor/screen_support.h"
#include "tests/monitor/sky_fixture.h"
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
    // A receiver on the line, and no time passing: the hint row stays blank.
    void SetUp() override {
        fresh_machine();
        plug_in_receiver();
    }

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

    // Rows 4 to 23: below them the hint rows, which are no redraw's.
    static bool status_rows_blank() {
        for (int r = 4; r <= 23; ++r) {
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

// ---- the pages ---------------------------------------------------------------------

constexpr int kStatus = 0;
constexpr int kSky = 1;
constexpr int kSignals = 2;
constexpr int kFix = 3;
constexpr int kLine = 4;
constexpr int kPageCount = 5;
constexpr std::array<int, kPageCount> kPageKeys{kKeyF1, kKeyF2, kKeyF3, kKeyF4, kKeyF5};
constexpr std::array<const char*, kPageCount> kPageNames{"[F1 Status]", "[F2 Sky]", "[F3 Signals]",
                                                         "[F4 Fix]", "[F5 Line]"};

struct PageKeyCase {
    const char* name;
    int key;
    std::array<int, kPageCount> page_after; // from each page, in their order
    bool toggles_format;
    int offset_step;
    std::int32_t last_key_after;
    bool ends;
};

void PrintTo(const PageKeyCase& c, std::ostream* os) {
    *os << c.name;
}

constexpr std::array<int, kPageCount> kStays{kStatus, kSky, kSignals, kFix, kLine};

const PageKeyCase kPageKeyCases[] = {
    {"F1", kKeyF1, {kStatus, kStatus, kStatus, kStatus, kStatus}, false, 0, 0, false},
    {"F2", kKeyF2, {kSky, kSky, kSky, kSky, kSky}, false, 0, 0, false},
    {"F3", kKeyF3, {kSignals, kSignals, kSignals, kSignals, kSignals}, false, 0, 0, false},
    {"F4", kKeyF4, {kFix, kFix, kFix, kFix, kFix}, false, 0, 0, false},
    {"F5", kKeyF5, {kLine, kLine, kLine, kLine, kLine}, false, 0, 0, false},
    {"Tab", kKeyTab, {kSky, kSignals, kFix, kLine, kStatus}, false, 0, 0, false},
    {"ShiftTab", kKeyShiftTab, {kLine, kStatus, kSky, kSignals, kFix}, false, 0, 0, false},
    {"D", 'd', kStays, true, 0, 0, false},
    {"Plus", '+', kStays, false, 1, 0, false},
    {"Minus", '-', kStays, false, -1, 0, false},
    {"Esc", kEsc, kStays, false, 0, kEsc, true},
    {"F6IsNoPage", kKeyF1 + 5, kStays, false, 0, kKeyF1 + 5, false},
};

class PageKeys : public MainLoop, public ::testing::WithParamInterface<PageKeyCase> {};

TEST_P(PageKeys, ActOnEveryPage) {
    const PageKeyCase& c = GetParam();
    for (int start = 0; start < kPageCount; ++start) {
        SCOPED_TRACE(start);
        fresh_machine();
        monitor_state.tz_offset = 5;
        if (start != kStatus) {
            push(kPageKeys[static_cast<std::size_t>(start)]);
            ASSERT_FALSE(pass());
        }
        const std::string row1 = row(1);
        push(c.key);
        EXPECT_EQ(pass(), c.ends);
        const int after = c.page_after[static_cast<std::size_t>(start)];
        EXPECT_EQ(page_state.current, after);
        EXPECT_EQ(monitor_state.dms_mode, c.toggles_format ? 1 : 0);
        EXPECT_EQ(monitor_state.tz_offset, 5 + c.offset_step);
        EXPECT_EQ(monitor_state.last_key, c.last_key_after);
        EXPECT_EQ(monitor_state.sentence_count, 0);
        EXPECT_EQ(monitor_state.detail_index, 0);
        // The page is on the screen at once: a drawn page's list names it,
        // the status page shown again has its start-up lines; a key that
        // does not change the page leaves the screen as it was.
        if (after == start) {
            EXPECT_EQ(row(1), row1);
        } else if (after == kStatus) {
            EXPECT_EQ(row(1), padded("Vandrel 1.1"));
        } else {
            EXPECT_NE(row(1).find(kPageNames[static_cast<std::size_t>(after)]), std::string::npos)
                << row(1);
        }
    }
}

// The keys of the fix and line pages act there alone; elsewhere they are
// keys like any other, which stay in last_key and do nothing.
TEST_F(MainLoop, APagesOwnKeyActsOnItsPageAlone) {
    for (int page = 0; page < kPageCount; ++page) {
        SCOPED_TRACE(page);
        fresh_machine();
        if (page != kStatus) {
            push(kPageKeys[static_cast<std::size_t>(page)]);
            ASSERT_FALSE(pass());
        }
        fix_watch.statistics.fixes = 5;
        push('r');
        EXPECT_FALSE(pass());
        EXPECT_EQ(fix_watch.statistics.fixes, page == kFix ? 0U : 5U);
        EXPECT_EQ(monitor_state.last_key, page == kFix ? 0 : 'r');
        push('l');
        EXPECT_FALSE(pass());
        EXPECT_EQ(page_state.last_lines, page == kLine);
        EXPECT_EQ(monitor_state.last_key, page == kLine ? 'r' : 'l');
        EXPECT_EQ(page_state.current, page);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PageKeys, ::testing::ValuesIn(kPageKeyCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A page key is taken as it is read and leaves the commands' key alone.
TEST_F(MainLoop, RefusedPlusStaysPendingAcrossAPageChange) {
    monitor_state.tz_offset = 23;
    push('+');
    EXPECT_FALSE(pass());
    ASSERT_EQ(monitor_state.last_key, '+');
    for (const int key : {kKeyF2, kKeyTab, kKeyF1}) {
        push(key);
        EXPECT_FALSE(pass());
        EXPECT_EQ(monitor_state.last_key, '+') << key;
        EXPECT_EQ(monitor_state.tz_offset, 23);
    }
    EXPECT_EQ(page_state.current, kStatus);
    push('-');
    EXPECT_FALSE(pass());
    EXPECT_EQ(monitor_state.tz_offset, 22);
    EXPECT_EQ(monitor_state.last_key, 0);
}

TEST_F(MainLoop, RefusedMinusActsOnAnotherPageOnceTheOffsetIsRaised) {
    monitor_state.tz_offset = -23;
    push('-');
    EXPECT_FALSE(pass());
    push(kKeyF3);
    EXPECT_FALSE(pass());
    ASSERT_EQ(monitor_state.last_key, '-');
    monitor_state.tz_offset = static_cast<std::int8_t>(monitor_state.tz_offset + 24);
    EXPECT_FALSE(pass());
    EXPECT_EQ(monitor_state.tz_offset, 0);
    EXPECT_EQ(page_state.current, kSignals);
}

TEST_F(MainLoop, ADrawnPageIsRedrawnOnEveryEighthLineAndTheDetailLineWaits) {
    push(kKeyF2);
    ASSERT_FALSE(pass());
    for (int i = 1; i <= 7; ++i) {
        receive(kUnknown);
        ASSERT_FALSE(pass());
    }
    sky_view = sky_test::view_of(
        {{Constellation::gps, 5, 90, 0, 45, sky_test::kAbsent, sky_test::kAbsent, Used::yes}});
    EXPECT_EQ(row(4).find("G05"), std::string::npos); // not before the eighth
    receive(kUnknown);
    ASSERT_FALSE(pass());
    EXPECT_EQ(row(4).substr(34, 22), "G05  90   0 45       *");
    EXPECT_EQ(row(5).find("UTC+"), std::string::npos);
    EXPECT_EQ(monitor_state.detail_index, 0);
}

class StatusPageAgain : public MainLoop {
  protected:
    // Start-up as the entry runs it on a PC where the receiver installs.
    static void start_up() {
        char name[] = "vandrel";
        char* argv[] = {name, nullptr};
        ASSERT_EQ(monitor_start(1, argv), kStartContinue);
        console_write_line("initialized...");
        console_set_cursor(0);
    }
    static void lines(int n) {
        for (int i = 0; i < n; ++i) {
            receive(kGga);
            ASSERT_FALSE(pass());
        }
    }
    static VideoMemory screen() { return video_snapshot(); }
    static std::string row_of(const VideoMemory& screen, int r) {
        const auto start = static_cast<std::size_t>(r - 1) * kScreenColumns;
        return {screen.cells.begin() + static_cast<std::ptrdiff_t>(start),
                screen.cells.begin() + static_cast<std::ptrdiff_t>(start + kScreenColumns)};
    }
};

// Back on the status page its start-up lines are written again, and from
// the next redraw on the screen is the one that never left it.
TEST_F(StatusPageAgain, AfterAnotherPageTheStatusScreenIsTheSameByteForByte) {
    start_up();
    lines(16);
    const VideoMemory never_left = screen();

    fresh_machine();
    start_up();
    lines(8);
    const VideoMemory first_redraw = screen();
    push(kKeyF2);
    ASSERT_FALSE(pass());
    ASSERT_NE(row(1), padded("Vandrel 1.1"));
    push(kKeyF1);
    ASSERT_FALSE(pass());
    // At once: rows 1 to 3 as start-up wrote them, rows 5 to 22 as the
    // redraw drew them, but for the detail line, which shows the slot that
    // the next redraw shows, without a step of its round.
    EXPECT_EQ(monitor_state.detail_index, 1);
    for (int r = 1; r <= 25; ++r) {
        if (r == 10) {
            EXPECT_EQ(row(r).substr(0, 16), "Satellite ID: 2,");
        } else {
            EXPECT_EQ(row(r), row_of(first_redraw, r)) << "row " << r;
        }
    }
    lines(8);
    const VideoMemory back = screen();
    EXPECT_EQ(back.cells, never_left.cells);
    EXPECT_EQ(back.cursor_row, never_left.cursor_row);
    EXPECT_EQ(back.cursor_column, never_left.cursor_column);
    EXPECT_EQ(back.cursor_shape, never_left.cursor_shape);
    EXPECT_EQ(monitor_state.detail_index, 2);
}

// The eighth line came while another page was shown: the status rows are
// there at once all the same, and the detail line starts its round.
TEST_F(StatusPageAgain, AfterARedrawOfAnotherPageTheStatusRowsComeAtOnce) {
    start_up();
    lines(8);
    const VideoMemory parts_first = screen();

    fresh_machine();
    start_up();
    push(kKeyF2);
    ASSERT_FALSE(pass());
    lines(8);
    push(kKeyF1);
    ASSERT_FALSE(pass());
    EXPECT_EQ(screen().cells, parts_first.cells);
    EXPECT_EQ(monitor_state.detail_index, 0);
    lines(8);
    EXPECT_EQ(screen().cells, parts_first.cells);
    EXPECT_EQ(monitor_state.detail_index, 1);
}

TEST_F(StatusPageAgain, BeforeTheFirstRedrawOnlyTheStartUpLines) {
    start_up();
    lines(3);
    const VideoMemory at_start = screen();
    push(kKeyF3);
    ASSERT_FALSE(pass());
    push(kKeyF1);
    ASSERT_FALSE(pass());
    EXPECT_EQ(screen().cells, at_start.cells);
    EXPECT_EQ(screen().cursor_row, 3);
    EXPECT_EQ(screen().cursor_column, 0);
    lines(5);
    EXPECT_EQ(row(5).substr(0, 4), "UTC+");
}

TEST_F(MainLoop, EscOnADrawnPageLeavesItsRowsAndTheCursorBelowThem) {
    SkyView v{};
    for (int n = 1; n <= 40; ++n) {
        sky_test::add(v,
                      {n <= 20 ? Constellation::gps : Constellation::galileo, n <= 20 ? n : n - 20,
                       30, 0, 30, sky_test::kAbsent, sky_test::kAbsent, Used::yes});
    }
    sky_view = v;
    push(kKeyF2);
    ASSERT_FALSE(pass());
    const std::string row22 = row(22);
    push(kEsc);
    ASSERT_TRUE(pass());
    EXPECT_EQ(monitor_leave(), 0);
    EXPECT_EQ(row(22), row22);
    EXPECT_EQ(row(23), padded(""));
    const VideoMemory s = video_snapshot();
    EXPECT_EQ(s.cursor_row, 22);
    EXPECT_EQ(s.cursor_column, 0);
    EXPECT_EQ(s.cursor_shape, kCursorUnderline);
}

TEST_F(MainLoop, LeavingPutsTheCursorBelowTheDisplayInItsNormalShape) {
    console_set_cursor(0);
    EXPECT_EQ(monitor_leave(), 0);
    const VideoMemory s = video_snapshot();
    EXPECT_EQ(s.cursor_row, 22);
    EXPECT_EQ(s.cursor_column, 0);
    EXPECT_EQ(s.cursor_shape, kCursorUnderline);
}

// ---- the hint row ---------------------------------------------------------------

TEST_F(MainLoop, TheHintRowSaysWhenTheReceiverIsGoneOnEveryPageUntilItIsBack) {
    const std::string gone = padded("COM1: no receiver connected, waiting for it");
    pc_set_modem_inputs(1, 0x00); // DSR and DCD off: the cable pulled
    ASSERT_FALSE(pass());
    EXPECT_EQ(row(24), gone);
    for (const int page : {kKeyF2, kKeyF3, kKeyF1}) {
        push(page);
        ASSERT_FALSE(pass());
        EXPECT_EQ(row(24), gone) << "after the page key " << page;
    }
    plug_in_receiver();
    ASSERT_FALSE(pass());
    EXPECT_EQ(row(24), padded(""));
}

TEST_F(MainLoop, SentencesOfAnotherTalkerAreNamedWithoutGnss) {
    char gn[96] = "$GNRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W";
    nmea_append_checksum(gn);
    receive(gn);
    ASSERT_FALSE(pass());
    EXPECT_EQ(row(24), padded("the receiver sends talker GN: start with --gnss to show its fix"));
    for (int i = 0; i < 8; ++i) {
        receive(kGga);
        ASSERT_FALSE(pass());
    }
    EXPECT_EQ(row(24), padded("")) << "eight lines later";
}

TEST_F(MainLoop, EscLeavesTheHintRowsBlankAndTheCursorBelowTheDisplay) {
    for (int i = 0; i < 8; ++i) {
        receive(kBadChecksum);
        ASSERT_FALSE(pass());
    }
    ASSERT_NE(row(25), padded("")) << "the long hint of bytes that are no sentences";
    push(kEsc);
    ASSERT_TRUE(pass());
    EXPECT_EQ(monitor_leave(), 0);
    EXPECT_EQ(row(24), padded(""));
    EXPECT_EQ(row(25), padded(""));
    const VideoMemory s = video_snapshot();
    EXPECT_EQ(s.cursor_row, 22);
    EXPECT_EQ(s.cursor_column, 0);
}

// ---- the line in virtual time ---------------------------------------------------

// The main loop against the PC in virtual time: the driver installed on
// COM1 at 9600 baud, a receiver whose bytes come off the line at their
// times, and a halt of the test's own that brings the PC's clock to the
// next byte or to the program's deadline, whichever comes first, and at the
// end gives the program an ESC.
namespace virtual_line {

struct Byte {
    PcTime at;
    std::uint8_t value;
};

std::vector<Byte> bytes;
std::size_t next = 0;
PcTime now{};
PcTime end{};
bool first_halt = true;
std::vector<std::uint32_t> timer_wakes; // the ticks the timer woke the processor at

void halt() {
    if (first_halt) {
        first_halt = false; // the program's first pass before any time passes
        return;
    }
    const PcTime byte_at = next < bytes.size() ? bytes[next].at : PcTime::max();
    now = std::max(now, std::min({byte_at, bios_timer_deadline(), end}));
    bios_timer_set_time(now);
    if (next < bytes.size() && bytes[next].at <= now) {
        pc_receive_character(1, bytes[next++].value, now);
    } else if (bios_timer_take_due()) {
        timer_wakes.push_back(bios_ticks());
    } else if (now >= end) {
        keyboard_push(27);
    }
}

} // namespace virtual_line

constexpr std::uint64_t kStartTick = 1000;
constexpr auto kCharacter = std::chrono::nanoseconds(1'041'667); // 10 bits at 9600

// A sentence of exactly 70 bytes with its CR LF, checksum right: the
// decoder turns it down as unknown, and it counts as any line.
std::string line70(int n) {
    char body[80];
    std::snprintf(body, sizeof body, "$GPTXT,01,01,02,line %04d", n);
    std::string text(body);
    text.resize(70 - 5, 'x');
    char sentence[80];
    std::snprintf(sentence, sizeof sentence, "%s", text.c_str());
    nmea_append_checksum(sentence);
    return sentence;
}

struct Epochs {
    int count;         // epochs, one a second from the start
    int lines;         // lines in each, back to back
    bool back_to_back; // one stream: every epoch right after the one before
};

struct IdleCase {
    const char* name;
    Epochs epochs;
    std::chrono::seconds run;
    std::vector<std::uint32_t> redraws; // the ticks of every redraw
};

void PrintTo(const IdleCase& c, std::ostream* os) {
    *os << c.name;
}

// 70 bytes a line, 72.9 ms at 9600; a tick is 54.9 ms. From tick 1000:
// - 1 Hz, 5 lines an epoch (364 ms of line): the last byte of each epoch at
//   ticks 1006, 1024 and 1043 and a redraw two ticks later; the eighth line,
//   ending at 1022.2, redraws as always.
// - RMC only, one line a second: a redraw a second, two ticks after each
//   line's end (1001.3, 1019.5, 1037.7), where the eighth-line rule alone
//   redraws every 8 s.
// - 40 lines back to back: the eighth-line redraws only, at the ends of the
//   8th, 16th, 24th, 32nd and 40th lines (1010.6, 1021.2, 1031.8, 1042.5,
//   1053.1), and none once the stream stops, nothing having come since.
// - Silent: no redraw at all.
const IdleCase kIdleCases[] = {
    {"OneHertzBurst", {3, 5, false}, std::chrono::seconds(3), {1008, 1022, 1026, 1045}},
    {"RmcOnly", {3, 1, false}, std::chrono::seconds(3), {1003, 1021, 1039}},
    {"StreamThatNeverPauses",
     {1, 40, true},
     std::chrono::seconds(4),
     {1010, 1021, 1031, 1042, 1053}},
    {"SilentLine", {0, 0, false}, std::chrono::seconds(70), {}},
};

class IdleRedraw : public ::testing::TestWithParam<IdleCase> {
  protected:
    void SetUp() override {
        fresh_machine();
        ASSERT_EQ(serial_open(), 0);
        plug_in_receiver();
        virtual_line::bytes.clear();
        virtual_line::next = 0;
        virtual_line::first_halt = true;
        virtual_line::timer_wakes.clear();
        virtual_line::now = bios_tick_time(kStartTick);
        bios_timer_set_time(virtual_line::now);
        machine_set_halt_handler(virtual_line::halt);
    }
    void TearDown() override {
        machine_set_halt_handler(nullptr);
        machine_run_exit_handlers();
        fresh_machine();
    }

    static void schedule(const Epochs& e) {
        const PcTime start = virtual_line::now;
        int n = 0;
        PcTime at = start;
        for (int epoch = 0; epoch < e.count; ++epoch) {
            if (!e.back_to_back) {
                at = start + std::chrono::seconds(epoch);
            }
            for (int l = 0; l < e.lines; ++l) {
                for (const char c : line70(++n)) {
                    virtual_line::bytes.push_back({at, static_cast<std::uint8_t>(c)});
                    at += kCharacter;
                }
            }
        }
    }

    // The loop until the end; the tick of each redraw (the detail line moves
    // on with every one).
    static std::vector<std::uint32_t> run(std::chrono::seconds length) {
        virtual_line::end = virtual_line::now + length;
        std::vector<std::uint32_t> redraws;
        std::int32_t slot = monitor_state.detail_index;
        while (!monitor_loop_pass()) {
            if (monitor_state.detail_index != slot) {
                slot = monitor_state.detail_index;
                redraws.push_back(bios_ticks());
            }
        }
        return redraws;
    }
};

TEST_P(IdleRedraw, RedrawsComeAt) {
    const IdleCase& c = GetParam();
    schedule(c.epochs);
    EXPECT_EQ(run(c.run), c.redraws);
    EXPECT_EQ(virtual_line::next, virtual_line::bytes.size()) << "every byte came off the line";
}

INSTANTIATE_TEST_SUITE_P(Cases, IdleRedraw, ::testing::ValuesIn(kIdleCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A silent line wakes the processor for the hint's seconds alone: at 5,
// 10, 20 and 30 s, then once a minute.
TEST_F(IdleRedraw, ASilentLineWakesTheProcessorOnlyForTheHintsSeconds) {
    run(std::chrono::seconds(130));
    const std::vector<std::uint32_t> wakes = {1092, 1183, 1365, 1547, 2093, 3185};
    EXPECT_EQ(virtual_line::timer_wakes, wakes);
    EXPECT_EQ(
        row(24),
        padded("COM1: nothing received for 120 s: is the receiver on this port, and powered?"));
}

// The key of the page shown draws nothing, and a page's own key draws its
// page alone: the hint row stays as it is, not written again.
TEST_F(IdleRedraw, KeysThatShowNoPageLeaveTheHintRowAlone) {
    ASSERT_TRUE(keyboard_push(kKeyF5));
    run(std::chrono::seconds(6));
    const std::string hint = row(24);
    ASSERT_EQ(hint.substr(0, 32), "COM1: nothing received for 5 s: ");
    ASSERT_TRUE(keyboard_push(kKeyF5));
    const std::uint32_t before = video_snapshot().generation;
    monitor_loop_pass();
    EXPECT_EQ(video_snapshot().generation, before) << "F5 on the line page";
    ASSERT_TRUE(keyboard_push('l'));
    monitor_loop_pass();
    EXPECT_TRUE(page_state.last_lines);
    EXPECT_EQ(row(24), hint);
}

// The receiver stops: its last epoch is shown, then the silence is.
TEST_F(IdleRedraw, AReceiverThatStopsIsShownThenSaidToBeSilent) {
    schedule({2, 1, false});
    EXPECT_EQ(run(std::chrono::seconds(8)), (std::vector<std::uint32_t>{1003, 1021}));
    EXPECT_EQ(row(24),
              padded("COM1: nothing received for 5 s: is the receiver on this port, and powered?"));
}

// The fix and line pages, whose figures move on with the clock, are drawn
// again a second after they were last drawn while they are shown, lines or
// none: on a line gone quiet the time to first fix counts up. The status
// page on the same line asks for no such wake (above).
TEST_F(IdleRedraw, TheFixPageCountsUpEachSecondOnAQuietLine) {
    schedule({1, 1, false});
    ASSERT_TRUE(keyboard_push(kKeyF4));
    run(std::chrono::seconds(4));
    // The line's last byte at 1001.3: the idle redraw at 1003, then a
    // second after each drawing, to the end at 1072.8.
    EXPECT_EQ(virtual_line::timer_wakes, (std::vector<std::uint32_t>{1003, 1021, 1039, 1057}));
    EXPECT_EQ(row(2).substr(0, 40), "Time to first fix: searching, 3.1 s     ")
        << "57 ticks from the first character";
    EXPECT_EQ(page_state.drawn_tick, 1057U);
}

TEST_F(IdleRedraw, TheLinePageShowsTheAgesMovingOn) {
    schedule({1, 1, false});
    ASSERT_TRUE(keyboard_push(kKeyF5));
    run(std::chrono::seconds(3));
    EXPECT_EQ(virtual_line::timer_wakes, (std::vector<std::uint32_t>{1003, 1021, 1039}));
    EXPECT_EQ(row(7).substr(0, 33), "GPTXT          1       -     2.1 ")
        << "the line taken at 1001, drawn last at 1039";
}

} // namespace
