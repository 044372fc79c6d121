#include "platform/host/line_schedule.h"

#include <algorithm>

void schedule_arrival(LineSchedule& s, LineClock::time_point now, std::size_t waiting,
                      std::size_t count, LineTiming timing, LineClock::time_point since) {
    if (waiting > 0 || count == 0) {
        return; // they follow the ones that wait, a character time apart
    }
    // The line was idle: its timing starts again from when the first of
    // them could have been on it, and never before the line was free.
    LineClock::time_point earliest = now;
    if (timing == LineTiming::serial) {
        const LineClock::time_point backdated =
            earliest - static_cast<long long>(count - 1) * s.character;
        earliest = std::max(backdated, since);
    }
    s.next_due = std::max(s.next_due, earliest);
}

LineStep schedule_step(LineSchedule& s, LineClock::time_point now, std::size_t waiting,
                       LineTiming timing) {
    if (waiting == 0) {
        return {false, LineClock::time_point::max()};
    }
    if (s.next_due <= now) {
        if (s.waited) {
            s.waited = false;
            s.stretch_began = now;
        }
        // A stream is as fast as its bytes: the next one is due at once.
        s.next_due = timing == LineTiming::stream ? now : s.next_due + s.character;
        return {true, now};
    }
    s.waited = true;
    return {false, std::max(s.next_due, s.stretch_began + s.stretch)};
}

std::size_t schedule_wanted(const LineSchedule& s, std::size_t waiting) {
    const long long per_stretch = s.character.count() > 0 ? s.stretch / s.character : 1;
    const auto stretch = static_cast<std::size_t>(std::max(per_stretch, 1LL));
    if (waiting >= stretch) {
        return 0;
    }
    return 2 * stretch - waiting;
}
