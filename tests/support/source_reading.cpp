#include "tests/support/source_reading.h"

#include <poll.h>

#include <algorithm>
#include <span>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// One wait of at most `limit` for the descriptor; a source without one
// (a file whose growth cannot be watched) is looked at again after it.
bool wait_for_descriptor(int fd, std::chrono::milliseconds limit) {
    if (fd < 0) {
        std::this_thread::sleep_for(limit);
        return false;
    }
    pollfd ready{fd, POLLIN, 0};
    return ::poll(&ready, 1, static_cast<int>(limit.count())) == 1;
}

} // namespace

Reading read_source(Source& source, std::size_t count, std::size_t chunk) {
    Reading reading;
    std::vector<std::uint8_t> buffer(chunk);
    const auto deadline = Clock::now() + kPatience;
    while (reading.bytes.size() < count && Clock::now() < deadline) {
        const std::size_t want = std::min(chunk, count - reading.bytes.size());
        const long got = source.read(std::span(buffer).first(want));
        if (got == kSourceLost) {
            reading.lost = true;
            break;
        }
        if (got == 0) {
            wait_for_descriptor(source.wait_fd(), std::chrono::milliseconds(100));
            continue;
        }
        reading.bytes.append(buffer.begin(), buffer.begin() + got);
    }
    return reading;
}

std::string read_bytes(Source& source, std::size_t count, std::size_t chunk) {
    return read_source(source, count, chunk).bytes;
}

bool read_until_lost(Source& source) {
    std::uint8_t buffer[256];
    const auto deadline = Clock::now() + kPatience;
    while (Clock::now() < deadline) {
        const long got = source.read(buffer);
        if (got == kSourceLost) {
            return true;
        }
        if (got == 0) {
            wait_for_descriptor(source.wait_fd(), std::chrono::milliseconds(100));
        }
    }
    return false;
}

bool reopen(Source& source, std::string* last_error) {
    const auto deadline = Clock::now() + kPatience;
    for (;;) {
        source.close();
        const std::string error = source.open();
        if (last_error != nullptr) {
            *last_error = error;
        }
        if (error.empty()) {
            return true;
        }
        if (Clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

bool wait_readable(const Source& source, std::chrono::milliseconds limit) {
    const int fd = source.wait_fd();
    if (fd < 0) {
        return false;
    }
    pollfd ready{fd, POLLIN, 0};
    return ::poll(&ready, 1, static_cast<int>(limit.count())) == 1;
}

bool readable_now(const Source& source) {
    return wait_readable(source, std::chrono::milliseconds(0));
}
