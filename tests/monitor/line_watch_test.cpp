// The line's watch as pure rules: which hint holds, the idle redraw, and the
// tick the program waits for; each case a line's history built with the
// calls the main loop makes.
#include "monitor/line_watch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

namespace {

constexpr std::uint32_t kStart = 1000; // the tick of the first pass

// Ticks after the start.
std::uint32_t at(std::uint32_t ticks) {
    return kStart + ticks;
}

LineWatch started() {
    LineWatch w = kLineWatchAtLoad;
    line_watch_bytes(w, 0, kStart);
    line_watch_dsr(w, true);
    return w;
}

// `count` lines of 70 bytes each, at tick `tick`.
void lines(LineWatch& w, int count, NmeaResult result, std::uint32_t tick,
           bool other_talker = false) {
    for (int i = 0; i < count; ++i) {
        line_watch_bytes(w, w.bytes + 70, tick);
        line_watch_line(w, result, other_talker, "GN");
    }
}

struct HintCase {
    const char* name;
    std::function<void(LineWatch&)> history;
    std::uint32_t now;
    bool gnss;
    HintKind kind;
    std::uint32_t seconds;
};

const HintCase kHintCases[] = {
    {"AtTheStartNone", [](LineWatch&) {}, at(0), false, HintKind::none, 0},
    {"FourSecondsOfNothingIsNoSilenceYet", [](LineWatch&) {}, at(91), false, HintKind::none, 0},
    {"FiveSecondsOfNothing", [](LineWatch&) {}, at(92), false, HintKind::silent, 5},
    {"NineSecondsShowFive", [](LineWatch&) {}, at(ticks_in_seconds(10) - 1), false,
     HintKind::silent, 5},
    // Each step from the first tick of its second on.
    {"TenAtTheTenth", [](LineWatch&) {}, at(ticks_in_seconds(10)), false, HintKind::silent, 10},
    {"TwentyAtTheTwentieth", [](LineWatch&) {}, at(ticks_in_seconds(20)), false, HintKind::silent,
     20},
    {"ThirtyAtTheThirtieth", [](LineWatch&) {}, at(ticks_in_seconds(30)), false, HintKind::silent,
     30},
    {"AMinuteAtTheSixtieth", [](LineWatch&) {}, at(ticks_in_seconds(60)), false, HintKind::silent,
     60},
    {"TwentyNineShowTwenty", [](LineWatch&) {}, at(ticks_in_seconds(30) - 1), false,
     HintKind::silent, 20},
    {"ThirtyToAMinuteShowThirty", [](LineWatch&) {}, at(ticks_in_seconds(60) - 1), false,
     HintKind::silent, 30},
    {"ThenWholeMinutes", [](LineWatch&) {}, at(ticks_in_seconds(3599)), false, HintKind::silent,
     3540},
    {"SilenceCountsFromTheLastByte", [](LineWatch& w) { lines(w, 1, NMEA_OK, at(100)); },
     at(100 + 92), false, HintKind::silent, 5},
    {"ABytesResetsTheSilence", [](LineWatch& w) { line_watch_bytes(w, 1, at(100)); }, at(100 + 91),
     false, HintKind::none, 0},
    {"DsrOffWithNoByteSinceIsNoReceiver", [](LineWatch& w) { line_watch_dsr(w, false); }, at(1),
     false, HintKind::no_receiver, 0},
    {"NoReceiverGoesBeforeSilence", [](LineWatch& w) { line_watch_dsr(w, false); }, at(5000), false,
     HintKind::no_receiver, 0},
    {"BytesWhileDsrIsOffAreACableWithoutIt",
     [](LineWatch& w) {
         line_watch_dsr(w, false);
         lines(w, 1, NMEA_OK, at(10));
         line_watch_dsr(w, false);
     },
     at(11), false, HintKind::none, 0},
    {"DsrOffAgainAfterBytesIsNoReceiverAgain",
     [](LineWatch& w) {
         lines(w, 1, NMEA_OK, at(10));
         line_watch_dsr(w, false);
     },
     at(11), false, HintKind::no_receiver, 0},
    {"DsrBackClearsIt",
     [](LineWatch& w) {
         line_watch_dsr(w, false);
         line_watch_dsr(w, true);
     },
     at(1), false, HintKind::none, 0},
    {"FiveBadOfEight",
     [](LineWatch& w) {
         lines(w, 3, NMEA_OK, at(1));
         lines(w, 4, NMEA_BAD_CHECKSUM, at(2));
         lines(w, 1, NMEA_NO_START, at(3));
     },
     at(3), false, HintKind::not_nmea, 0},
    {"FourBadOfEightIsNotMost",
     [](LineWatch& w) {
         lines(w, 4, NMEA_BAD_CHECKSUM, at(1));
         lines(w, 4, NMEA_UNKNOWN, at(2));
     },
     at(2), false, HintKind::none, 0},
    {"OnlyTheLastEightCount",
     [](LineWatch& w) {
         lines(w, 8, NMEA_BAD_CHECKSUM, at(1));
         lines(w, 4, NMEA_OK, at(2));
     },
     at(2), false, HintKind::none, 0},
    {"BytesWithoutAGoodLine", [](LineWatch& w) { line_watch_bytes(w, 1024, at(1)); }, at(1), false,
     HintKind::not_nmea, 0},
    {"FewerBytesWithoutAGoodLine", [](LineWatch& w) { line_watch_bytes(w, 1023, at(1)); }, at(1),
     false, HintKind::none, 0},
    {"AGoodLineStartsTheBytesAgain",
     [](LineWatch& w) {
         line_watch_bytes(w, 2000, at(1));
         line_watch_line(w, NMEA_UNKNOWN, false, "GP");
         line_watch_bytes(w, 3000, at(2));
     },
     at(2), false, HintKind::none, 0},
    {"SilenceGoesBeforeNotNmea", [](LineWatch& w) { lines(w, 8, NMEA_BAD_CHECKSUM, at(1)); },
     at(1 + 92), false, HintKind::silent, 5},
    {"OtherTalker",
     [](LineWatch& w) {
         lines(w, 1, NMEA_UNKNOWN, at(1), true);
         lines(w, 7, NMEA_OK, at(2));
     },
     at(2), false, HintKind::other_talker, 0},
    {"OtherTalkerNineLinesAgoIsForgotten",
     [](LineWatch& w) {
         lines(w, 1, NMEA_UNKNOWN, at(1), true);
         lines(w, 8, NMEA_OK, at(2));
     },
     at(2), false, HintKind::none, 0},
    {"OtherTalkerWithGnssNeedsNoHint", [](LineWatch& w) { lines(w, 1, NMEA_UNKNOWN, at(1), true); },
     at(1), true, HintKind::none, 0},
    {"NotNmeaGoesBeforeOtherTalker",
     [](LineWatch& w) {
         lines(w, 3, NMEA_UNKNOWN, at(1), true);
         lines(w, 5, NMEA_BAD_CHECKSUM, at(2));
     },
     at(2), false, HintKind::not_nmea, 0},
};

class Hints : public ::testing::TestWithParam<HintCase> {};

TEST_P(Hints, Hold) {
    const HintCase& c = GetParam();
    LineWatch w = started();
    c.history(w);
    const Hint hint = line_watch_hint(w, c.now, c.gnss);
    EXPECT_EQ(static_cast<int>(hint.kind), static_cast<int>(c.kind));
    EXPECT_EQ(hint.seconds, c.seconds);
    if (c.kind == HintKind::other_talker) {
        EXPECT_EQ(std::string(hint.talker, 2), "GN");
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Hints, ::testing::ValuesIn(kHintCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LineWatch, TheFirstPassStartsTheSilenceAndTakesWhatCameBeforeItAsBytes) {
    LineWatch w = kLineWatchAtLoad;
    EXPECT_TRUE(line_watch_bytes(w, 3, kStart)) << "bytes before the first pass";
    EXPECT_EQ(w.last_byte_tick, kStart);
    EXPECT_FALSE(line_watch_bytes(w, 3, kStart + 5));
    EXPECT_EQ(w.last_byte_tick, kStart);
}

// One full tick without a byte after a line: the tick of the last byte
// plus two.
TEST(LineWatch, IdleRedrawTwoTicksPastTheLastByteOfALine) {
    LineWatch w = started();
    line_watch_bytes(w, 10, at(5));
    EXPECT_FALSE(line_watch_idle_redraw_due(w, at(100))) << "bytes but no line";
    lines(w, 1, NMEA_OK, at(5));
    EXPECT_FALSE(line_watch_idle_redraw_due(w, at(6)));
    EXPECT_TRUE(line_watch_idle_redraw_due(w, at(7)));
    line_watch_redrawn(w);
    EXPECT_FALSE(line_watch_idle_redraw_due(w, at(8))) << "redrawn since";
}

struct DeadlineCase {
    const char* name;
    std::function<void(LineWatch&)> history;
    std::uint32_t now;
    bool wanted;
    std::uint32_t tick;
};

const DeadlineCase kDeadlineCases[] = {
    {"SilentFromTheStartWaitsForFiveSeconds", [](LineWatch&) {}, at(0), true, at(92)},
    {"ThenTen", [](LineWatch&) {}, at(92), true, at(ticks_in_seconds(10))},
    {"ThenTwentyAndThirty", [](LineWatch&) {}, at(ticks_in_seconds(20)), true,
     at(ticks_in_seconds(30))},
    {"ThenEachMinute", [](LineWatch&) {}, at(ticks_in_seconds(60)), true,
     at(ticks_in_seconds(120))},
    {"ALineWaitsForItsIdleRedraw", [](LineWatch& w) { lines(w, 1, NMEA_OK, at(50)); }, at(50), true,
     at(52)},
    {"NoReceiverWaitsForNothing", [](LineWatch& w) { line_watch_dsr(w, false); }, at(50), false, 0},
    {"ButALineStillGetsItsRedraw",
     [](LineWatch& w) {
         lines(w, 1, NMEA_OK, at(50));
         line_watch_dsr(w, false);
     },
     at(50), true, at(52)},
    // The idle redraw before the wrap, the silence's refresh after it.
    {"AcrossTheWrapOfTheCount",
     [](LineWatch& w) {
         line_watch_bytes(w, 1, 0xFFFFFFF0);
         line_watch_line(w, NMEA_OK, false, "GP");
     },
     0xFFFFFFF0, true, 0xFFFFFFF2},
};

class Deadlines : public ::testing::TestWithParam<DeadlineCase> {};

TEST_P(Deadlines, Are) {
    const DeadlineCase& c = GetParam();
    LineWatch w = started();
    c.history(w);
    const WakeTick wake = line_watch_deadline(w, c.now);
    EXPECT_EQ(wake.wanted, c.wanted);
    if (c.wanted) {
        EXPECT_EQ(wake.tick, c.tick);
        EXPECT_GT(wake.tick - c.now, 0U);
        EXPECT_LT(wake.tick - c.now, 0x80000000U) << "ahead, not behind";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Deadlines, ::testing::ValuesIn(kDeadlineCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The hint and the deadline are judged again only when something they hang
// on changed; a busy line's bytes within one tick change none of it.
TEST(LineWatch, NewsComesWithWhatTheHintAndTheDeadlineHangOn) {
    struct Step {
        const char* name;
        std::function<void(LineWatch&)> event;
        std::uint32_t now;
        bool news;
    };
    const Step steps[] = {
        {"the first pass", [](LineWatch&) {}, at(0), true},
        {"nothing", [](LineWatch&) {}, at(0), false},
        {"a byte in the same tick", [](LineWatch& w) { line_watch_bytes(w, 1, at(0)); }, at(0),
         false},
        {"the tick moved on", [](LineWatch&) {}, at(1), true},
        {"a line", [](LineWatch& w) { line_watch_line(w, NMEA_OK, false, "GP"); }, at(1), true},
        {"a redraw", [](LineWatch& w) { line_watch_redrawn(w); }, at(1), true},
        {"DSR as it was", [](LineWatch& w) { line_watch_dsr(w, true); }, at(1), false},
        {"DSR off", [](LineWatch& w) { line_watch_dsr(w, false); }, at(1), true},
        {"a byte while DSR is off", [](LineWatch& w) { line_watch_bytes(w, 2, at(1)); }, at(1),
         true},
        {"DSR on", [](LineWatch& w) { line_watch_dsr(w, true); }, at(1), true},
        // The good line came with byte 1.
        {"bytes still short of the limit", [](LineWatch& w) { line_watch_bytes(w, 1024, at(1)); },
         at(1), false},
        {"the limit of bytes without a good line",
         [](LineWatch& w) { line_watch_bytes(w, 1025, at(1)); }, at(1), true},
        {"beyond it", [](LineWatch& w) { line_watch_bytes(w, 1026, at(1)); }, at(1), false},
    };
    LineWatch w = kLineWatchAtLoad;
    line_watch_bytes(w, 0, kStart);
    for (const Step& step : steps) {
        step.event(w);
        EXPECT_EQ(line_watch_take_news(w, step.now), step.news) << step.name;
    }
}

TEST(LineWatch, TicksInSeconds) {
    EXPECT_EQ(ticks_in_seconds(0), 0U);
    EXPECT_EQ(ticks_in_seconds(1), 19U);    // 18.2 rounded up
    EXPECT_EQ(ticks_in_seconds(5), 92U);    // 91.03
    EXPECT_EQ(ticks_in_seconds(60), 1093U); // 1092.4
    EXPECT_EQ(ticks_in_seconds(3600), 65544U);
}

} // namespace
