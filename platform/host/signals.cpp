#include "platform/host/signals.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <pthread.h>
#include <thread>
#include <unistd.h>

#include "platform/host/host_run.h"
#include "platform/host/terminal.h"
#include "platform/pc/machine.h"

namespace {

// The CPU thread takes a break at its next console or keyboard operation,
// which the monitor makes all the time; one that has not come within this
// time will not come.
constexpr int kBreakWaitSeconds = 2;
// The way out itself (the exit handlers, closing the sources) gets longer.
constexpr int kWayOutSeconds = 5;

constexpr int kEndSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

std::atomic<bool> watchdog_armed{false};
// Wakes the signal thread to arm its watchdog; it counts only with the flag.
constexpr int kArmSignal = SIGUSR1;
pthread_t signal_thread;
std::atomic<bool> signal_thread_running{false};

sigset_t handled_signals() {
    sigset_t set;
    sigemptyset(&set);
    for (const int s : kEndSignals) {
        sigaddset(&set, s);
    }
    sigaddset(&set, SIGWINCH);
    sigaddset(&set, SIGTSTP);
    sigaddset(&set, kArmSignal);
    return set;
}

bool is_end_signal(int s) {
    for (const int e : kEndSignals) {
        if (e == s) {
            return true;
        }
    }
    return false;
}

timespec now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t;
}

timespec plus_seconds(timespec t, int seconds) {
    t.tv_sec += seconds;
    return t;
}

// What is left until `deadline`; zero when it has passed.
timespec until(const timespec& deadline) {
    const timespec t = now();
    timespec left{deadline.tv_sec - t.tv_sec, deadline.tv_nsec - t.tv_nsec};
    if (left.tv_nsec < 0) {
        left.tv_nsec += 1000000000L;
        --left.tv_sec;
    }
    if (left.tv_sec < 0) {
        return timespec{0, 0};
    }
    return left;
}

[[noreturn]] void give_up() {
    terminal_emergency_restore();
    _exit(255);
}

void signal_main() {
    const sigset_t set = handled_signals();
    bool armed = false;
    bool way_out_seen = false;
    timespec deadline{};
    for (;;) {
        if (!armed && watchdog_armed.load()) {
            armed = true;
            deadline = plus_seconds(now(), kBreakWaitSeconds);
        }
        int s = 0;
        if (armed) {
            const timespec left = until(deadline);
            s = sigtimedwait(&set, nullptr, &left);
            if (s < 0 && errno == EAGAIN) {
                if (host_way_out_started() && !way_out_seen) {
                    way_out_seen = true;
                    deadline = plus_seconds(now(), kWayOutSeconds);
                    continue;
                }
                give_up();
            }
        } else {
            s = sigwaitinfo(&set, nullptr);
        }
        if (s < 0) {
            continue;
        }
        if (is_end_signal(s)) {
            machine_request_break(255);
            watchdog_armed.store(true);
        } else if (s == SIGWINCH) {
            terminal_resized();
        }
    }
}

} // namespace

void signals_block() {
    const sigset_t set = handled_signals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
}

void signals_start() {
    std::thread thread(signal_main);
    signal_thread = thread.native_handle();
    signal_thread_running.store(true);
    thread.detach();
}

void signals_arm_watchdog() {
    watchdog_armed.store(true);
    if (signal_thread_running.load()) {
        pthread_kill(signal_thread, kArmSignal);
    }
}
