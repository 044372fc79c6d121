#include "source_test_util.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <thread>
#include <vector>

std::string read_bytes(Source& source, std::size_t count, std::size_t chunk) {
    std::string received;
    std::vector<std::uint8_t> buffer(chunk);
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (received.size() < count && std::chrono::steady_clock::now() < deadline) {
        const long got = source.read(buffer, -1, std::chrono::milliseconds(100));
        if (got < 0) {
            break;
        }
        received.append(buffer.begin(), buffer.begin() + got);
    }
    return received;
}

bool read_until_lost(Source& source) {
    std::uint8_t buffer[256];
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < deadline) {
        if (source.read(buffer, -1, std::chrono::milliseconds(100)) < 0) {
            return true;
        }
    }
    return false;
}

bool reopen(Source& source, std::string* last_error) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    for (;;) {
        source.close();
        const std::string error = source.open();
        if (last_error != nullptr) {
            *last_error = error;
        }
        if (error.empty()) {
            return true;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

WakeFd::WakeFd() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

WakeFd::~WakeFd() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

void WakeFd::wake() {
    const std::uint64_t one = 1;
    (void)!::write(fd_, &one, sizeof one);
}
