#include "tests/support/program_thread.h"

#include <cstdio>
#include <cstdlib>

#include "monitor/monitor.h"
#include "platform/host/halt.h"

namespace {

// The host registers its halt once, on the CPU thread; here the CPU thread
// changes from test to test, and the halt knows nothing of which it is.
void use_the_hosts_halt() {
    static const bool registered = [] {
        halt_start();
        return true;
    }();
    (void)registered;
}

} // namespace

ProgramThread::ProgramThread(std::vector<std::string> args) : args_(std::move(args)) {
    use_the_hosts_halt();
    for (std::string& a : args_) {
        argv_.push_back(a.data());
    }
    argv_.push_back(nullptr);
    std::promise<int> status;
    status_ = status.get_future();
    thread_ = std::thread([this, status = std::move(status)]() mutable {
        pc_devices_acquire();
        const int result = monitor_main(static_cast<int>(args_.size()), argv_.data());
        pc_devices_release();
        status.set_value(result);
    });
}

ProgramThread::~ProgramThread() {
    if (!finished_) {
        finish();
    }
}

bool ProgramThread::wait_for(const std::function<bool()>& condition, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!observe(condition)) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

int ProgramThread::finish() {
    finished_ = true;
    if (status_.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        std::fprintf(stderr, "the program did not end\n");
        std::abort(); // a loop that never ends cannot be joined
    }
    thread_.join();
    return status_.get();
}
