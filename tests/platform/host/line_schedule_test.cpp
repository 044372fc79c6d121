// The line schedule's rules, in virtual time: a stream of bytes arrives from
// a source as the case says, a reader takes it from the source as the line
// does (a serial device or a stream at most once a stretch, or as soon as it
// has something after a quiet spell; a source ahead of the line when the
// line wants more), and the processor follows the schedule: it hands over a
// character when the schedule says so, runs one pass of the program, and
// otherwise sleeps until the next wake.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ostream>
#include <vector>

#include "platform/host/line_schedule.h"

namespace {

using namespace std::chrono_literals;
using Clock = LineClock;
using ns = std::chrono::nanoseconds;

constexpr ns kStretch = 20ms;
constexpr ns kPass = 3us; // one pass of the program's loop, a line decoded in it

ns character_time(unsigned baud) {
    return ns(10'000'000'000LL / baud); // 10 bits a character, 8N1
}

struct Case {
    const char* name;
    LineTiming timing;
    unsigned baud;
    // Byte k reaches the source at arrival(k) after the start.
    std::vector<ns> arrivals;

    friend void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }
};

std::vector<ns> at_line_rate(unsigned baud, std::size_t count, ns start = 0ns) {
    std::vector<ns> t(count);
    for (std::size_t k = 0; k < count; ++k) {
        t[k] = start + static_cast<long long>(k) * character_time(baud);
    }
    return t;
}

// A 1 Hz receiver: `per_second` bytes at the line's rate from each second on.
std::vector<ns> one_hertz(unsigned baud, std::size_t per_second, int seconds) {
    std::vector<ns> t;
    for (int s = 0; s < seconds; ++s) {
        const auto epoch = at_line_rate(baud, per_second, std::chrono::seconds(s));
        t.insert(t.end(), epoch.begin(), epoch.end());
    }
    return t;
}

// All there at the start: a file.
std::vector<ns> all_at_once(std::size_t count) {
    return std::vector<ns>(count, 0ns);
}

// Network: `burst` bytes every `period`, at once.
std::vector<ns> bursts(std::size_t burst, ns period, int count) {
    std::vector<ns> t;
    for (int b = 0; b < count; ++b) {
        t.insert(t.end(), burst, static_cast<long long>(b) * period);
    }
    return t;
}

struct Outcome {
    std::vector<ns> handed;   // when byte k came off the line
    std::vector<ns> earliest; // its own time: when it could have come off at the earliest
    long wakes = 0;
    ns end{};
};

// The line and its processor in virtual time.
Outcome run(const Case& c) {
    LineSchedule schedule;
    schedule.character = character_time(c.baud);
    schedule.stretch = kStretch;
    const Clock::time_point start{std::chrono::hours(1)};

    Outcome r;
    const std::size_t total = c.arrivals.size();
    r.handed.assign(total, ns::max());
    r.earliest.resize(total);
    for (std::size_t k = 0; k < total; ++k) {
        // As a line carries them: not before it arrived, and a character
        // time after the one before, unless the source is a stream.
        r.earliest[k] = c.arrivals[k];
        if (k > 0 && c.timing != LineTiming::stream) {
            r.earliest[k] = std::max(r.earliest[k], r.earliest[k - 1] + schedule.character);
        }
    }

    std::size_t arrived_read = 0; // bytes taken from the source so far
    std::size_t handed = 0;
    Clock::time_point read_after = start;
    Clock::time_point drained = start; // the reader last found the source empty
    bool quiet = false;
    Clock::time_point now = start;
    const auto arrived_by = [&](Clock::time_point t) {
        return static_cast<std::size_t>(
            std::upper_bound(c.arrivals.begin(), c.arrivals.end(), t - start) - c.arrivals.begin());
    };
    while (handed < total) {
        const std::size_t waiting = arrived_read - handed;
        // The reader.
        const std::size_t available = arrived_by(now) - arrived_read;
        bool read = false;
        if (c.timing == LineTiming::ahead) {
            read = schedule_wanted(schedule, waiting) > 0 && available > 0;
        } else {
            read = available > 0 && (quiet || now >= read_after);
        }
        if (read) {
            std::size_t count = available;
            if (c.timing == LineTiming::ahead) {
                count = std::min(count, schedule_wanted(schedule, waiting));
            }
            schedule_arrival(schedule, now, waiting, count, c.timing, drained);
            arrived_read += count;
            if (count == available) {
                drained = now;
            }
            read_after = now + kStretch;
            quiet = false;
            continue;
        }
        if (available == 0 && now >= read_after) {
            quiet = true; // a read found nothing: the reader waits for the source
        }
        const LineStep step = schedule_step(schedule, now, waiting, c.timing);
        if (step.hand_over) {
            r.handed[handed++] = now - start;
            now += kPass; // the program's pass before the next character
            continue;
        }
        // Asleep until the schedule's wake, the reader's next read, or the
        // source's next byte when the reader waits for it.
        Clock::time_point wake = step.wake;
        if (arrived_read < total) {
            const Clock::time_point next_byte = start + c.arrivals[arrived_read];
            if (c.timing == LineTiming::ahead) {
                if (next_byte > now) {
                    wake = std::min(wake, next_byte); // a file that grows
                }
            } else {
                wake = std::min(wake, quiet ? next_byte : std::max(read_after, next_byte));
            }
        }
        EXPECT_GT(wake, now) << c.name << ": a wake that is no later than now loops";
        if (wake <= now) {
            break;
        }
        now = wake;
        ++r.wakes;
    }
    r.end = now - start;
    return r;
}

class Rules : public ::testing::TestWithParam<Case> {};

TEST_P(Rules, HoldForTheStream) {
    const Case& c = GetParam();
    const Outcome r = run(c);
    ns worst{};
    for (std::size_t k = 0; k < r.handed.size(); ++k) {
        ASSERT_NE(r.handed[k], ns::max()) << "byte " << k << " never came off the line";
        // Not before its time.
        ASSERT_GE(r.handed[k], r.earliest[k]) << "byte " << k << " came early";
        worst = std::max(worst, r.handed[k] - r.earliest[k]);
    }
    // Never more than a stretch late, however long the stream: the line keeps
    // its rate. The processor's passes may add a few microseconds.
    EXPECT_LE(worst, kStretch + 200 * kPass) << "the latest byte, " << worst.count() << " ns";
    // A busy line wakes the processor about once a stretch.
    const long stretches = r.end / kStretch + 1;
    EXPECT_LE(r.wakes, 2 * stretches + 2) << r.wakes << " wakes in " << stretches << " stretches";
}

const Case kCases[] = {
    {"a_serial_device_at_exactly_the_line_rate_for_ten_minutes_at_9600", LineTiming::serial, 9600,
     at_line_rate(9600, 576'000)},
    {"a_serial_device_at_exactly_the_line_rate_at_115200", LineTiming::serial, 115200,
     at_line_rate(115200, 200'000)},
    {"a_one_hertz_receiver_at_9600", LineTiming::serial, 9600, one_hertz(9600, 520, 30)},
    {"a_one_hertz_receiver_at_4800", LineTiming::serial, 4800, one_hertz(4800, 450, 20)},
    {"a_file_replayed_at_9600", LineTiming::ahead, 9600, all_at_once(20'000)},
    {"a_file_replayed_at_115200", LineTiming::ahead, 115200, all_at_once(100'000)},
    {"a_file_replayed_at_50_baud", LineTiming::ahead, 50, all_at_once(40)},
    {"a_network_stream_faster_than_9600", LineTiming::stream, 9600, bursts(100, 50ms, 400)},
    {"a_network_stream_slower_than_9600", LineTiming::stream, 9600, bursts(520, 1s, 10)},
};

INSTANTIATE_TEST_SUITE_P(Streams, Rules, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The stream faster than the programmed line is not held to the line's
// rate: it comes off as fast as it came in.
TEST(Schedule, StreamFasterThanItsLineRunsAsFastAsItComes) {
    const Case c{"fast", LineTiming::stream, 9600, bursts(100, 50ms, 400)}; // 2,000 bytes a second
    const Outcome r = run(c);
    EXPECT_LT(r.end, 20s + kStretch + 1ms) << "the last byte came off long after it arrived";
}

// A serial device cannot bring more than its line carries: a pty that
// delivers faster still gets its bytes off the line at the line's rate.
TEST(Schedule, SerialDeviceFasterThanItsLineIsPacedToIt) {
    const Case c{"pty", LineTiming::serial, 9600, all_at_once(960)};
    const Outcome r = run(c);
    EXPECT_GE(r.handed.back(), 959 * character_time(9600));
}

TEST(Schedule, OneCharacterPerStepAndNoneWithNothingWaiting) {
    LineSchedule s{character_time(9600), kStretch};
    const Clock::time_point t{std::chrono::hours(1)};
    schedule_arrival(s, t, 0, 10, LineTiming::serial, t - 1s);
    // All ten came over the line before `t`: due at once, one per step.
    int handed = 0;
    while (schedule_step(s, t, 10 - handed, LineTiming::serial).hand_over) {
        ++handed;
        if (handed == 10) {
            break;
        }
    }
    EXPECT_EQ(handed, 10);
    const LineStep idle = schedule_step(s, t, 0, LineTiming::serial);
    EXPECT_FALSE(idle.hand_over);
    EXPECT_EQ(idle.wake, Clock::time_point::max()) << "a silent line has no timed wake";
}

TEST(Schedule, SourceAheadOfTheLineIsAskedForAboutTwoStretchesAtATime) {
    const LineSchedule at9600{character_time(9600), kStretch};
    EXPECT_EQ(schedule_wanted(at9600, 0), 38u);  // 19 characters a stretch
    EXPECT_EQ(schedule_wanted(at9600, 18), 20u); // less than a stretch waits
    EXPECT_EQ(schedule_wanted(at9600, 19), 0u);  // a stretch waits: not now
    const LineSchedule at50{character_time(50), kStretch};
    EXPECT_EQ(schedule_wanted(at50, 0), 2u) << "at least one while nothing waits";
    EXPECT_EQ(schedule_wanted(at50, 1), 0u);
}

} // namespace
