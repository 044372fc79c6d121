#include "platform/host/host.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/host/host_run.h"
#include "platform/host/signals.h"
#include "platform/host/terminal.h"
#include "platform/pc/machine.h"

namespace {

std::thread::id cpu_thread;
bool started = false; // CPU thread only
void (*line_stop)() = nullptr;
std::atomic<bool> way_out_begun{false};

// Notes and a failure from another thread, kept for the way out.
std::mutex messages_lock;
std::vector<std::string> notes;
std::string failure;
bool failed = false;
std::atomic<bool> thread_parked{false};

bool on_cpu_thread() {
    return !started || std::this_thread::get_id() == cpu_thread;
}

void write_stderr(const std::string& line) {
    std::string text = line;
    text.push_back('\n');
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(STDERR_FILENO, text.data() + done, text.size() - done);
        if (n <= 0) {
            return;
        }
        done += static_cast<std::size_t>(n);
    }
}

// The way out, on the CPU thread. A step of it may fail and come here again
// (an exit handler that programs a UART whose source cannot be opened): the
// nested call carries on with the steps not yet taken, and the first failure
// is the one reported.
struct Ending {
    int status = 0;
    bool fail = false;
    std::string message;
    bool lines_stopped = false;
    bool terminal_stopped = false;
};
Ending ending; // CPU thread only

[[noreturn]] void park() {
    for (;;) {
        pause();
    }
}

[[noreturn]] void way_out(int status, bool fail, const std::string& message) {
    if (!way_out_begun.exchange(true)) {
        ending.status = status;
        ending.fail = fail;
        ending.message = message;
    } else if (!on_cpu_thread()) {
        park(); // the CPU thread is on its way out already
    } else if (fail && !ending.fail) {
        ending.status = 255;
        ending.fail = true;
        ending.message = message;
    }
    machine_set_break_handler(nullptr);
    machine_run_exit_handlers(); // while the PC is still alive
    if (!ending.lines_stopped) {
        ending.lines_stopped = true;
        // A thread parked in host_fail cannot be joined; its line stays as
        // it is.
        if (line_stop != nullptr && !thread_parked.load()) {
            line_stop();
        }
    }
    if (!ending.terminal_stopped) {
        ending.terminal_stopped = true;
        // A failed start that never drew leaves the terminal untouched.
        terminal_stop(!ending.fail || terminal_drawn());
    }
    std::vector<std::string> pending;
    {
        std::lock_guard guard(messages_lock);
        pending.swap(notes);
    }
    for (const std::string& note : pending) {
        write_stderr(note);
    }
    if (ending.fail) {
        write_stderr(ending.message);
    }
    std::fflush(nullptr);
    _exit(ending.status);
}

// The CPU thread takes a break: Ctrl-C, a signal, or a failure on another
// thread.
void take_break(int status) {
    std::string message;
    bool fail = false;
    {
        std::lock_guard guard(messages_lock);
        fail = failed;
        message = failure;
    }
    way_out(fail ? 255 : status, fail, message);
}

} // namespace

void host_start() {
    cpu_thread = std::this_thread::get_id();
    started = true;
    signals_block();
    machine_set_break_handler(take_break);
    terminal_start();
    signals_start();
}

void host_set_line_stop(void (*stop)()) {
    line_stop = stop;
}

void host_exit(int status) {
    way_out(status, false, std::string());
}

bool host_way_out_started() {
    return way_out_begun.load();
}

void host_fail(const std::string& message) {
    if (on_cpu_thread()) {
        way_out(255, true, message);
    }
    // Another thread: the CPU thread takes the way out at its next console
    // or keyboard operation, and this thread waits for the end.
    {
        std::lock_guard guard(messages_lock);
        if (!failed) {
            failed = true;
            failure = message;
        }
    }
    thread_parked.store(true);
    machine_request_break(255);
    signals_arm_watchdog();
    park();
}

void host_note(const std::string& message) {
    std::lock_guard guard(messages_lock);
    notes.push_back(message);
}
