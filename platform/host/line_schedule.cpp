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

std::size_t schedule_wanted(const LineSchedule& s, std::size_t waiting) {
    const long long per_stretch = s.character.count() > 0 ? s.stretch / s.character : 1;
    const auto stretch = static_cast<std::size_t>(std::max(per_stretch, 1LL));
    if (waiting >= stretch) {
        return 0;
    }
    return 2 * stretch - waiting;
}
