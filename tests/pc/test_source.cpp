#include "test_source.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

void drain(int fd) {
    std::uint64_t count = 0;
    while (::read(fd, &count, sizeof count) > 0) {
    }
}

} // namespace

MemorySource::MemorySource() : data_fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

MemorySource::~MemorySource() {
    ::close(data_fd_);
}

std::string MemorySource::open() {
    std::lock_guard lock(mutex_);
    ++opens_;
    if (!open_failure_.empty()) {
        return open_failure_;
    }
    return absent_ ? "No such file or directory" : "";
}

void MemorySource::close() {}

long MemorySource::read(std::span<std::uint8_t> buffer, int wake_fd,
                        std::chrono::milliseconds timeout) {
    ++reads_;
    for (int pass = 0; pass < 2; ++pass) {
        {
            std::lock_guard lock(mutex_);
            if (lost_) {
                lost_ = false;
                return -1;
            }
            std::size_t n = 0;
            while (n < buffer.size() && !bytes_.empty()) {
                buffer[n++] = bytes_.front();
                bytes_.pop_front();
            }
            if (n > 0) {
                taken_ += n;
                return static_cast<long>(n);
            }
        }
        if (pass == 0) {
            pollfd fds[2] = {{data_fd_, POLLIN, 0}, {wake_fd, POLLIN, 0}};
            if (::poll(fds, 2, static_cast<int>(timeout.count())) <= 0 ||
                (fds[1].revents & POLLIN) != 0) {
                return 0;
            }
            drain(data_fd_);
        }
    }
    return 0;
}

void MemorySource::set_format(const LineFormat& format) {
    std::lock_guard lock(mutex_);
    formats_.push_back(format);
}

void MemorySource::set_modem_lines(bool dtr, bool rts) {
    std::lock_guard lock(mutex_);
    modem_.emplace_back(dtr, rts);
}

void MemorySource::push(std::string_view bytes) {
    {
        std::lock_guard lock(mutex_);
        bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(data_fd_, &one, sizeof one);
}

void MemorySource::lose() {
    {
        std::lock_guard lock(mutex_);
        lost_ = true;
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(data_fd_, &one, sizeof one);
}

void MemorySource::set_absent(bool absent) {
    std::lock_guard lock(mutex_);
    absent_ = absent;
}

void MemorySource::set_open_failure(std::string reason) {
    std::lock_guard lock(mutex_);
    open_failure_ = std::move(reason);
}

std::vector<LineFormat> MemorySource::formats() const {
    std::lock_guard lock(mutex_);
    return formats_;
}

std::vector<std::pair<bool, bool>> MemorySource::modem_lines() const {
    std::lock_guard lock(mutex_);
    return modem_;
}
