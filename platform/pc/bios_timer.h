// The PC's timer as a DOS program reads it: the BIOS tick count, the 8253's
// 1193182 Hz divided by 65536 (about 18.2 ticks a second), 32 bits that
// wrap. It runs on the host's steady clock, counted from that clock's start
// (the host's power-on), but reads no clock: the host hands it each reading
// it makes when the processor wakes, so the count is as of the processor's
// last wake, as the BIOS's count moves on only in its timer interrupt.
//
// The program may wait for a tick of its own (timer_wake_at in
// platform.h): one deadline, which the halt waits for beside the lines and
// the keyboard and then gives back. Without it the timer costs no wake.
#pragma once

#include <cstdint>

#include "platform/pc/pc_clock.h"

inline constexpr std::uint32_t kTimerInputHz = 1193182;
inline constexpr std::uint32_t kTimerDivisor = 65536;

// Whole ticks from the clock's start to `t`, not wrapped.
std::uint64_t bios_ticks_at(PcTime t);
// The first moment at which the count reaches `tick` (not wrapped).
PcTime bios_tick_time(std::uint64_t tick);

// The host's reading of the clock at a wake: the count moves on to it (it
// never goes back).
void bios_timer_set_time(PcTime now);

// When the program's deadline comes, max() for none.
PcTime bios_timer_deadline();
// True once, when the count has reached the program's deadline; the
// deadline is then given back.
bool bios_timer_take_due();

// As at power-on: no deadline, the count at time zero until the host's
// first reading.
void bios_timer_reset();
