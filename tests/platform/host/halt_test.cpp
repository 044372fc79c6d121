// The halt and the PC's timer on the host's clock: the processor wakes for
// the tick the program asked for, once, and for nothing else of the timer.
#include "platform/host/halt.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include "platform/console/keyboard.h"
#include "platform/pc/devices_lock.h"
#include "platform/pc/machine.h"
#include "platform/platform.h"
#include "tests/support/machine.h"

namespace {

using namespace std::chrono_literals;

class HaltTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fresh_machine();
        halt_start();
        pc_devices_acquire(); // as the CPU thread holds them while it runs
    }
    void TearDown() override {
        pc_devices_release();
        keyboard_reset();
    }

    // One halt, with a key pushed from another thread after `after`, so
    // that a halt that would wait for ever ends. True when the key was what
    // ended it.
    static bool halt_ended_by_key(std::chrono::milliseconds after) {
        std::atomic<bool> returned{false};
        std::thread typist([&] {
            const auto until = std::chrono::steady_clock::now() + after;
            while (!returned.load() && std::chrono::steady_clock::now() < until) {
                std::this_thread::sleep_for(1ms);
            }
            keyboard_push('x');
        });
        cpu_halt();
        const bool by_key = keyboard_has_key();
        returned.store(true);
        typist.join();
        keyboard_reset();
        return by_key;
    }
};

TEST_F(HaltTest, WithoutADeadlineTheTimerWakesNothing) {
    EXPECT_TRUE(halt_ended_by_key(300ms));
}

TEST_F(HaltTest, TheProcessorWakesOnceTheCountHasReachedTheDeadline) {
    const std::uint32_t deadline = bios_ticks() + 3;
    timer_wake_at(deadline);
    EXPECT_FALSE(halt_ended_by_key(5000ms)) << "the deadline, about 0.16 s away, ended the halt";
    EXPECT_GE(static_cast<std::int32_t>(bios_ticks() - deadline), 0) << bios_ticks();
    // Given back: the next halt waits again.
    EXPECT_TRUE(halt_ended_by_key(300ms));
}

TEST_F(HaltTest, ADeadlineThatHasComeEndsTheHaltAtOnce) {
    timer_wake_at(bios_ticks());
    EXPECT_FALSE(halt_ended_by_key(5000ms));
}

TEST_F(HaltTest, TheCountMovesOnWithTheWakes) {
    const std::uint32_t before = bios_ticks();
    std::this_thread::sleep_for(120ms);
    EXPECT_EQ(bios_ticks(), before) << "no wake, no reading";
    EXPECT_TRUE(halt_ended_by_key(0ms));
    EXPECT_GE(bios_ticks() - before, 2U) << "120 ms is more than two ticks";
}

} // namespace
