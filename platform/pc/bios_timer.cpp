#include "platform/pc/bios_timer.h"

#include <chrono>

#include "platform/platform.h"

namespace {

constexpr std::uint64_t kNanosecondsPerSecond = 1000000000;

std::uint64_t count = 0; // whole ticks at the last reading, not wrapped
PcTime last_reading{};   // the host's last reading
bool armed = false;      // the program waits for `deadline_tick`
std::uint64_t deadline_tick = 0;
PcTime deadline_time = PcTime::max();

std::uint64_t since_start(PcTime t) {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch());
    return ns.count() < 0 ? 0 : static_cast<std::uint64_t>(ns.count());
}

} // namespace

// In the timer's input counts first, so that nothing overflows 64 bits for
// centuries of uptime: floor(s * 1193182 + r * 1193182 / 1e9) counts, of
// which 65536 make a tick.
std::uint64_t bios_ticks_at(PcTime t) {
    const std::uint64_t ns = since_start(t);
    const std::uint64_t seconds = ns / kNanosecondsPerSecond;
    const std::uint64_t rest = ns % kNanosecondsPerSecond;
    const std::uint64_t counts =
        seconds * kTimerInputHz + rest * kTimerInputHz / kNanosecondsPerSecond;
    return counts / kTimerDivisor;
}

// The tick begins at tick * 65536 counts of the input, in nanoseconds
// rounded up, so that the count read at that moment is the tick.
PcTime bios_tick_time(std::uint64_t tick) {
    const std::uint64_t counts = tick * kTimerDivisor;
    const std::uint64_t seconds = counts / kTimerInputHz;
    const std::uint64_t rest = counts % kTimerInputHz;
    const std::uint64_t ns = seconds * kNanosecondsPerSecond +
                             (rest * kNanosecondsPerSecond + kTimerInputHz - 1) / kTimerInputHz;
    return PcTime(std::chrono::duration_cast<PcClock::duration>(std::chrono::nanoseconds(ns)));
}

void bios_timer_set_time(PcTime now) {
    if (now < last_reading) {
        return;
    }
    last_reading = now;
    count = bios_ticks_at(now);
}

PcTime bios_timer_deadline() {
    return armed ? deadline_time : PcTime::max();
}

bool bios_timer_take_due() {
    if (!armed || count < deadline_tick) {
        return false;
    }
    armed = false;
    deadline_time = PcTime::max();
    return true;
}

void bios_timer_reset() {
    count = 0;
    last_reading = PcTime{};
    armed = false;
    deadline_tick = 0;
    deadline_time = PcTime::max();
}

std::uint32_t bios_ticks() {
    return static_cast<std::uint32_t>(count);
}

// The tick given as the 32-bit count the program reads: the nearest one at
// or after the count now, within half the count's range (about 3.7 years);
// one further back has come already and is due at once.
void timer_wake_at(std::uint32_t tick) {
    const auto ahead = static_cast<std::int32_t>(tick - static_cast<std::uint32_t>(count));
    armed = true;
    if (ahead <= 0) {
        deadline_tick = count;
        deadline_time = last_reading;
        return;
    }
    deadline_tick = count + static_cast<std::uint64_t>(ahead);
    deadline_time = bios_tick_time(deadline_tick);
}
