#include "platform/host/halt.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <string>
#include <utility>

#include "platform/console/keyboard.h"
#include "platform/console/output_stream.h"
#include "platform/console/video.h"
#include "platform/host/frame_pacing.h"
#include "platform/host/host_notice.h"
#include "platform/host/line.h"
#include "platform/host/recording.h"
#include "platform/host/terminal/terminal.h"
#include "platform/pc/bios_timer.h"
#include "platform/pc/devices_lock.h"
#include "platform/pc/machine.h"

namespace {

using Clock = LineClock;

int wake_fd = -1;
FramePacing frames; // CPU thread
std::uint32_t shown_generation = 0;
std::string shown_notice;       // the host's notice on the last frame's row 24, if the row let it
Clock::time_point clock_read{}; // the clock as the halt last read it

// Every reading of the clock also moves the PC's timer on.
Clock::time_point read_clock() {
    clock_read = Clock::now();
    bios_timer_set_time(clock_read);
    return clock_read;
}

void wake() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wake_fd, &one, sizeof one);
}

void drain_wakes() {
    std::uint64_t count = 0;
    while (::read(wake_fd, &count, sizeof count) > 0) {
    }
}

void wait(WaitSet& set, Clock::time_point now, Clock::time_point deadline) {
    timespec timeout{};
    timespec* bound = nullptr;
    if (deadline != Clock::time_point::max()) {
        const auto left = std::max(deadline - now, Clock::duration::zero());
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
        timeout = {static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
        bound = &timeout;
    }
    // The devices are free while the processor waits.
    const DevicesReleased released;
    if (::ppoll(set.fds.data(), static_cast<nfds_t>(set.count), bound, nullptr) < 0) {
        // Interrupted by a signal, whose handler has left word for the
        // next round: nothing was found ready.
        for (int i = 0; i < set.count; ++i) {
            set.fds[static_cast<std::size_t>(i)].revents = 0;
        }
    }
}

// The screen to the terminal if it changed and its frame is due; else when
// it will be (time_point::max() for never). The host's notice, if it has
// one, stands on the frame's row 24 while the program leaves that blank.
Clock::time_point show_screen(Clock::time_point now) {
    std::string notice = recording_notice(recording_status());
    const bool changed =
        !frames.shown || video_memory.generation != shown_generation || notice != shown_notice;
    const FrameStep step = frame_step(frames, now, changed);
    if (step.show) {
        shown_generation = video_memory.generation;
        shown_notice = std::move(notice);
        if (shown_notice.empty()) {
            terminal_show(video_memory);
        } else {
            VideoMemory frame = video_memory;
            put_host_notice(frame, shown_notice);
            terminal_show(frame);
        }
    }
    return step.due;
}

void halt() {
    // Sources are opened before the screen is first shown, so that a start
    // that fails leaves the terminal as it was. The failure goes up as the
    // break's reason: the program's keyboard operation takes the way out
    // with it as soon as the halt returns.
    if (lines_unsettled()) {
        if (std::string failure = lines_settle(Clock::now()); !failure.empty()) {
            machine_request_failure(std::move(failure));
            return;
        }
    }
    console_stream_flush();
    // What came due by the clock's last reading goes first, a character a
    // halt: none comes before its time that way, and a busy line costs no
    // reading of the clock for every character.
    if (lines_hand_over(clock_read)) {
        return;
    }
    Clock::time_point now = read_clock();
    recording_write_now_and_then(now);

    WaitSet waited;
    for (;;) {
        lines_read(now, waited);
        if (lines_hand_over(now) || keyboard_has_key() || machine_break_pending() ||
            bios_timer_take_due()) {
            return;
        }
        // Nothing more is due: what this wake changed on the screen goes
        // out as one frame, before the processor waits.
        const Clock::time_point frame = show_screen(now);
        WaitSet set;
        const int woken = set.add(wake_fd);
        const int keys = set.add(terminal_key_fd());
        const Clock::time_point key_deadline = terminal_key_deadline();
        const Clock::time_point deadline =
            std::min({lines_prepare_wait(now, set), key_deadline, frame, bios_timer_deadline()});
        if (deadline > now) {
            wait(set, now, deadline);
            now = read_clock();
        }
        if (set.ready(woken)) {
            drain_wakes();
        }
        if (set.ready(keys) || now >= key_deadline) {
            if (terminal_read_keys(now) == KeyRead::hung_up) {
                // The terminal hung up without a signal reaching us: the
                // same end as SIGHUP.
                machine_request_break(255);
            }
        }
        waited = set;
    }
}

} // namespace

void halt_start() {
    if (wake_fd < 0) {
        wake_fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    }
    frames = FramePacing{};
    shown_notice.clear();
    read_clock(); // the PC's timer from the start, before the first halt
    machine_set_wake_handler(wake);
    machine_set_halt_handler(halt);
}
