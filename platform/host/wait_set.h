// The descriptors the CPU thread waits on when it halts: the wake
// descriptor, the keyboard, and the sources of the lines.
#pragma once

#include <poll.h>

#include <array>

struct WaitSet {
    static constexpr int kCapacity = 8;
    std::array<pollfd, kCapacity> fds{};
    int count = 0;

    // The index of `fd` in the set, or -1 for none (a negative fd, or full).
    int add(int fd) {
        if (fd < 0 || count == kCapacity) {
            return -1;
        }
        fds[static_cast<std::size_t>(count)] = {fd, POLLIN, 0};
        return count++;
    }

    // Readable, hung up or failed: something for a read to find out.
    bool ready(int index) const {
        return index >= 0 && fds[static_cast<std::size_t>(index)].revents != 0;
    }
};
