#include "platform/pc/machine.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <ctime>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

#include "platform/pc/pc_testing.h"
#include "platform/platform.h"

namespace {

// A futex word: bumped on every event. The CPU thread remembers the value it
// last saw; a different value means something happened since.
std::atomic<std::uint32_t> event_count{0};
std::atomic<std::uint32_t> idle_waiters{0};
std::uint32_t seen_count = 0; // CPU thread only

using Clock = std::chrono::steady_clock;

std::atomic<IdleDevice> idle_device{nullptr};
// When the CPU thread last came to its idle wait, in steady-clock nanoseconds.
std::atomic<long long> last_idle_ns{0};
constexpr std::chrono::nanoseconds kIdlesWithin = std::chrono::milliseconds(20);

// The event count the CPU thread sleeps on, or kAwake.
constexpr std::uint64_t kAwake = ~std::uint64_t{0};
std::atomic<std::uint64_t> asleep_on{kAwake};

std::atomic<int> break_status{-1};
BreakHandler break_handler = nullptr;

constexpr int kMaxExitHandlers = 32;
void (*exit_handlers[kMaxExitHandlers])();
std::atomic<int> exit_handler_count{0};

long futex(std::atomic<std::uint32_t>* word, int op, std::uint32_t value, const timespec* timeout) {
    return syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(word), op, value, timeout, nullptr,
                   0);
}

} // namespace

void machine_post_event() {
    // Sequentially consistent with the idle side's announcement, so that
    // either this sees the sleeper or the kernel's check sees the new count.
    event_count.fetch_add(1);
    // Only a sleeping CPU needs the system call.
    if (idle_waiters.load() != 0) {
        futex(&event_count, FUTEX_WAKE_PRIVATE, INT_MAX, nullptr);
    }
}

void machine_set_idle_device(IdleDevice device) {
    idle_device.store(device);
}

bool machine_cpu_idles() {
    const auto last = last_idle_ns.load(std::memory_order_relaxed);
    return last != 0 && Clock::now().time_since_epoch().count() - last < kIdlesWithin.count();
}

void machine_idle(std::chrono::milliseconds bound) {
    const auto entered = Clock::now();
    last_idle_ns.store(entered.time_since_epoch().count(), std::memory_order_relaxed);
    std::uint32_t now = event_count.load(std::memory_order_acquire);
    if (now != seen_count) {
        seen_count = now;
        return;
    }
    // A device's next deadline shortens the wait: this thread then serves it
    // itself, as a processor halted in its idle loop takes the interrupt.
    auto until = entered + bound;
    const IdleDevice device = idle_device.load();
    if (device != nullptr) {
        until = std::min(until, device());
        now = event_count.load(std::memory_order_acquire);
        if (now != seen_count) {
            seen_count = now;
            return;
        }
    }
    const auto left = until - Clock::now();
    if (left <= Clock::duration::zero()) {
        if (device != nullptr) {
            device();
        }
        seen_count = event_count.load(std::memory_order_acquire);
        return;
    }
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    const timespec timeout{static_cast<time_t>(ns / 1000000000),
                           static_cast<long>(ns % 1000000000)};
    idle_waiters.fetch_add(1);
    asleep_on.store(now);
    // The word is checked again inside the kernel, so a post between the load
    // above and the wait is not missed.
    futex(&event_count, FUTEX_WAIT_PRIVATE, now, &timeout);
    asleep_on.store(kAwake);
    idle_waiters.fetch_sub(1, std::memory_order_acq_rel);
    if (device != nullptr) {
        device();
    }
    seen_count = event_count.load(std::memory_order_acquire);
}

void machine_wait_for_cpu(std::chrono::nanoseconds bound) {
    const std::uint64_t on = asleep_on.load();
    if (on == kAwake || on == event_count.load()) {
        return; // running, or asleep with nothing to wake for
    }
    const auto give_up = std::chrono::steady_clock::now() + bound;
    while (asleep_on.load() == on && std::chrono::steady_clock::now() < give_up) {
        std::this_thread::yield();
    }
}

void machine_request_break(int status) {
    int none = -1;
    break_status.compare_exchange_strong(none, status);
    machine_post_event();
}

void machine_set_break_handler(BreakHandler handler) {
    break_handler = handler;
}

bool machine_break_pending() {
    return break_status.load(std::memory_order_acquire) >= 0;
}

void machine_check_break() {
    const int status = break_status.load(std::memory_order_acquire);
    if (status >= 0 && break_handler != nullptr) {
        BreakHandler handler = break_handler;
        break_handler = nullptr; // the way out runs once
        handler(status);
    }
}

int exit_handler_register(void (*handler)()) {
    const int n = exit_handler_count.load();
    if (n == kMaxExitHandlers) {
        return -1;
    }
    exit_handlers[n] = handler;
    exit_handler_count.store(n + 1);
    return 0;
}

void machine_run_exit_handlers() {
    // Taken off the list before it runs, so that a handler that ends the
    // program again does not run twice.
    for (int n = exit_handler_count.load(); n > 0; n = exit_handler_count.load()) {
        exit_handler_count.store(n - 1);
        exit_handlers[n - 1]();
    }
}

int pc_exit_handler_count() {
    return exit_handler_count.load();
}

void pc_forget_exit_handlers() {
    exit_handler_count.store(0);
}
