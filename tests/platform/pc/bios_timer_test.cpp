// The BIOS timer in virtual time: the count from the readings the host
// hands it, the moment each tick begins, and the program's deadline.
#include "platform/pc/bios_timer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

#include "platform/platform.h"
#include "tests/support/machine.h"

namespace {

using namespace std::chrono_literals;

PcTime at(std::chrono::nanoseconds since_start) {
    return PcTime(since_start);
}

class BiosTimerTest : public ::testing::Test {
  protected:
    void SetUp() override { fresh_machine(); }
    void TearDown() override { fresh_machine(); }
};

TEST_F(BiosTimerTest, CountsTheTimersTicksSinceTheClocksStart) {
    struct Row {
        const char* name;
        std::chrono::nanoseconds since_start;
        std::uint64_t ticks;
    };
    // A tick is 65536 / 1193182 s, 54,925,401.15 ns.
    const Row rows[] = {
        {"the start", 0ns, 0},
        {"just before the first tick", 54925401ns, 0},
        {"the first tick", 54925402ns, 1},
        {"a second: 18.2 ticks", 1s, 18},
        {"an hour", 1h, 65543},
        {"a day: 1573042.7 ticks", 24h, 1573042},
        {"a year of uptime", 8760h, 574160576},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(bios_ticks_at(at(row.since_start)), row.ticks) << row.name;
    }
}

// The moment a tick begins is the first at which the count reads it.
TEST_F(BiosTimerTest, ATickBeginsAtTheFirstNanosecondThatCountsIt) {
    for (const std::uint64_t tick :
         {std::uint64_t{1}, std::uint64_t{2}, std::uint64_t{18}, std::uint64_t{1193182},
          std::uint64_t{0xFFFFFFFF}, std::uint64_t{0x100000000}, std::uint64_t{0x123456789}}) {
        const PcTime begins = bios_tick_time(tick);
        EXPECT_EQ(bios_ticks_at(begins), tick) << tick;
        EXPECT_EQ(bios_ticks_at(begins - 1ns), tick - 1) << tick;
    }
}

TEST_F(BiosTimerTest, TheProgramReadsTheCountAsOfTheLastReading) {
    EXPECT_EQ(bios_ticks(), 0U) << "at power-on, before any reading";
    bios_timer_set_time(at(1h));
    EXPECT_EQ(bios_ticks(), 65543U);
    bios_timer_set_time(at(1h + 55ms));
    EXPECT_EQ(bios_ticks(), 65544U);
    bios_timer_set_time(at(1h));
    EXPECT_EQ(bios_ticks(), 65544U) << "the count never goes back";
}

TEST_F(BiosTimerTest, ThirtyTwoBitsWrapAfterAbout7Years) {
    const PcTime before_wrap = bios_tick_time(0xFFFFFFFF);
    bios_timer_set_time(before_wrap);
    EXPECT_EQ(bios_ticks(), 0xFFFFFFFFU);
    bios_timer_set_time(bios_tick_time(0x100000002));
    EXPECT_EQ(bios_ticks(), 2U);
}

TEST_F(BiosTimerTest, NoDeadlineWakesNothing) {
    bios_timer_set_time(at(1h));
    EXPECT_EQ(bios_timer_deadline(), PcTime::max());
    bios_timer_set_time(at(2h));
    EXPECT_FALSE(bios_timer_take_due());
}

TEST_F(BiosTimerTest, ADeadlineComesWhenTheCountReachesItAndOnce) {
    bios_timer_set_time(at(1h));
    const std::uint32_t now = bios_ticks();
    timer_wake_at(now + 2);
    const PcTime due = bios_timer_deadline();
    EXPECT_EQ(due, bios_tick_time(std::uint64_t{now} + 2));
    EXPECT_FALSE(bios_timer_take_due());

    bios_timer_set_time(due - 1ns);
    EXPECT_FALSE(bios_timer_take_due()) << "a nanosecond early";
    bios_timer_set_time(due);
    EXPECT_TRUE(bios_timer_take_due());
    EXPECT_FALSE(bios_timer_take_due()) << "given back when it came";
    EXPECT_EQ(bios_timer_deadline(), PcTime::max());
}

TEST_F(BiosTimerTest, EachDeadlineReplacesTheOneBefore) {
    bios_timer_set_time(at(1h));
    const std::uint32_t now = bios_ticks();
    timer_wake_at(now + 10);
    timer_wake_at(now + 3);
    EXPECT_EQ(bios_timer_deadline(), bios_tick_time(std::uint64_t{now} + 3));
    timer_wake_at(now + 20);
    bios_timer_set_time(bios_tick_time(std::uint64_t{now} + 3));
    EXPECT_FALSE(bios_timer_take_due()) << "the earlier one was replaced";
    bios_timer_set_time(bios_tick_time(std::uint64_t{now} + 20));
    EXPECT_TRUE(bios_timer_take_due());
}

TEST_F(BiosTimerTest, ATickThatHasComeIsDueAtOnce) {
    bios_timer_set_time(at(1h));
    const std::uint32_t now = bios_ticks();
    for (const std::uint32_t tick : {now, now - 1, now - 1000}) {
        timer_wake_at(tick);
        EXPECT_LE(bios_timer_deadline(), at(1h)) << tick;
        EXPECT_TRUE(bios_timer_take_due()) << tick;
    }
}

// The program counts in 32 bits: a deadline past the wrap is ahead.
TEST_F(BiosTimerTest, ADeadlineAcrossTheWrapIsAhead) {
    bios_timer_set_time(bios_tick_time(0xFFFFFFFF));
    timer_wake_at(1);
    EXPECT_EQ(bios_timer_deadline(), bios_tick_time(0x100000001));
    bios_timer_set_time(bios_tick_time(0x100000000));
    EXPECT_FALSE(bios_timer_take_due());
    bios_timer_set_time(bios_tick_time(0x100000001));
    EXPECT_TRUE(bios_timer_take_due());
}

TEST_F(BiosTimerTest, PowerOnForgetsTheDeadline) {
    bios_timer_set_time(at(1h));
    timer_wake_at(bios_ticks() + 5);
    fresh_machine();
    EXPECT_EQ(bios_timer_deadline(), PcTime::max());
    EXPECT_EQ(bios_ticks(), 0U);
}

} // namespace
