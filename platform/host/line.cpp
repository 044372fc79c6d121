#include "platform/host/line.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <thread>
#include <time.h>

#include "platform/host/host.h"
#include "platform/pc/machine.h"
#include "platform/pc/uart.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kIdleWait = std::chrono::milliseconds(1000);
constexpr auto kFirstBackoff = std::chrono::milliseconds(50);
constexpr auto kMaxBackoff = std::chrono::milliseconds(1000);
constexpr auto kLongestNap = std::chrono::milliseconds(50);
constexpr auto kRetry = std::chrono::microseconds(20);
// How often a busy line wakes a thread. A wake costs more CPU time than the
// handful of characters of the same stretch of line (on a virtual machine a
// timed wake is 10 to 15 us), so both threads take the line in stretches of
// this length: the line thread reads the source at most once per stretch,
// and the idle CPU thread wakes at most once per stretch and then hands over
// every character that has come due, one per pass of the program's loop.
// Each character still comes off the line no earlier than its time and at
// most one stretch later; the program gets a whole pass between any two of
// them, as it would on the PC, so nothing it could have kept is lost.
constexpr auto kStretch = std::chrono::milliseconds(20);
// How long after the CPU thread's turn the line thread looks again.
constexpr auto kSlack = std::chrono::milliseconds(1);
// How long the line thread leaves due characters to an idle CPU thread
// before it hands them over itself: longer than a stretch, so that the two
// never meet at its end.
constexpr auto kGrace = 2 * kStretch;

// Every byte that came off any line, for the user to keep. Written from the
// line threads in blocks, never from inside the interrupt path.
struct Recording {
    std::mutex mutex;
    int fd = -1;
    std::string path;
    std::array<std::uint8_t, 4096> pending{};
    std::size_t length = 0;
};
Recording recording;

// With recording.mutex held.
void recording_flush_locked() {
    std::size_t done = 0;
    while (recording.fd >= 0 && done < recording.length) {
        const ssize_t n =
            ::write(recording.fd, recording.pending.data() + done, recording.length - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            const std::string reason = n < 0 ? std::strerror(errno) : "nothing written";
            ::close(recording.fd);
            recording.fd = -1;
            host_note("recording to " + recording.path + " stopped: " + reason);
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    recording.length = 0;
}

// Written out at most about once a second while the line is busy, so that
// a recording costs a write per second, not one per read.
void recording_flush_now_and_then() {
    std::lock_guard lock(recording.mutex);
    static Clock::time_point last;
    const auto now = Clock::now();
    if (recording.length > 0 && now - last >= std::chrono::seconds(1)) {
        last = now;
        recording_flush_locked();
    }
}

void record(std::span<const std::uint8_t> bytes) {
    std::lock_guard lock(recording.mutex);
    if (recording.fd < 0) {
        return;
    }
    for (std::uint8_t byte : bytes) {
        if (recording.length == recording.pending.size()) {
            recording_flush_locked();
        }
        recording.pending[recording.length++] = byte;
    }
}

void drain(int fd) {
    std::uint64_t count = 0;
    while (::read(fd, &count, sizeof count) > 0) {
    }
}

// Waits until `until` or until the wake descriptor is written; true if woken.
bool sleep_until(int wake_fd, Clock::time_point until) {
    const auto left = until - Clock::now();
    if (left <= Clock::duration::zero()) {
        return false;
    }
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    const timespec timeout{static_cast<time_t>(ns / 1000000000),
                           static_cast<long>(ns % 1000000000)};
    pollfd wake{wake_fd, POLLIN, 0};
    if (::ppoll(&wake, 1, &timeout, nullptr) > 0) {
        drain(wake_fd);
        return true;
    }
    return false;
}

// One COM port's serial line: the back-end of its UART, and the thread that
// moves characters from the source onto the line.
class Line final : public UartBackend {
  public:
    Line(int com, std::unique_ptr<Source> source) : com_(com), source_(std::move(source)) {
        wake_fd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    }
    ~Line() override {
        if (thread_.joinable()) {
            stop();
        }
        if (wake_fd_ >= 0) {
            ::close(wake_fd_);
        }
    }
    Line(const Line&) = delete;
    Line& operator=(const Line&) = delete;

    // The program programmed the UART. The first time, the source is opened
    // here, on the program's thread, so that a failure ends the program
    // before it draws anything; after that the line thread alone uses it.
    void line_settings(std::uint16_t divisor, std::uint8_t lcr) override {
        {
            std::lock_guard lock(settings_mutex_);
            divisor_ = divisor;
            lcr_ = lcr;
            format_changed_ = true;
        }
        if (!opened_.load(std::memory_order_acquire)) {
            const std::string reason = source_->open();
            if (!reason.empty()) {
                host_fail(source_->name() + ": " + reason);
            }
            apply_settings(true);
            opened_.store(true, std::memory_order_release);
        }
        settings_dirty_.store(true, std::memory_order_release);
        wake();
    }

    void modem_lines(std::uint8_t mcr) override {
        {
            std::lock_guard lock(settings_mutex_);
            dtr_ = (mcr & kMcrDtr) != 0;
            rts_ = (mcr & kMcrRts) != 0;
            modem_changed_ = true;
        }
        settings_dirty_.store(true, std::memory_order_release);
        wake();
    }

    void start() {
        thread_ = std::thread([this] { run(); });
    }

    void stop() {
        stopping_.store(true, std::memory_order_release);
        wake();
        if (thread_.joinable()) {
            thread_.join();
        }
        if (opened_.load(std::memory_order_acquire) && !lost_) {
            source_->close();
        }
        opened_.store(false, std::memory_order_release);
    }

  private:
    void wake() {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(wake_fd_, &one, sizeof one);
    }

    // Hands the settings the program made to the source; `all` after an
    // open, when the source knows none of them yet.
    void apply_settings(bool all) {
        std::uint16_t divisor = 0;
        std::uint8_t lcr = 0;
        bool dtr = false;
        bool rts = false;
        bool format = false;
        bool modem = false;
        {
            std::lock_guard lock(settings_mutex_);
            divisor = divisor_;
            lcr = lcr_;
            dtr = dtr_;
            rts = rts_;
            format = format_changed_ || all;
            modem = modem_changed_ || all;
            format_changed_ = false;
            modem_changed_ = false;
        }
        character_ns_.store(uart_character_time(divisor, lcr).count(), std::memory_order_relaxed);
        if (format) {
            source_->set_format(line_format_from_lcr(divisor, lcr));
        }
        if (modem) {
            source_->set_modem_lines(dtr, rts);
        }
    }

    bool stopping() const { return stopping_.load(std::memory_order_acquire); }

  public:
    // The CPU thread's turn, from its idle wait: hands over the character
    // that has come due, if any, and says when the next one will. It never
    // waits for the line thread.
    Clock::time_point serve_from_cpu() {
        if (!opened_.load(std::memory_order_acquire)) {
            return Clock::time_point::max();
        }
        if (wire_busy_.exchange(true, std::memory_order_acquire)) {
            return Clock::now() + kRetry; // the line thread is at it
        }
        const auto now = Clock::now();
        bool emptied = false;
        if (position_ < length_ && due_ <= now) {
            if (now - last_cpu_wake_ >= kStretch) {
                last_cpu_wake_ = now; // the first character of a new stretch
            }
            deliver(now, kStretch);
            emptied = position_ == length_;
        }
        // The next wake: when the next character is due, but not before the
        // stretch that began with the last wake is over, or the last
        // character read is due, or a line end is, whichever comes first.
        auto next = Clock::time_point::max();
        if (position_ < length_) {
            const auto character = character_time();
            const Clock::time_point last_due =
                due_ + static_cast<long long>(length_ - position_ - 1) * character;
            const Clock::time_point stretch_over = last_cpu_wake_ + kStretch;
            next = std::max(due_, std::min({stretch_over, last_due, line_end_due(character)}));
        }
        wire_busy_.store(false, std::memory_order_release);
        if (emptied && last_read_full_.load(std::memory_order_relaxed)) {
            wake(); // a source ahead of the line is read on at once
        }
        return next;
    }

  private:
    // With the wire held: when the last byte of the first run of CR and LF
    // still to come is due. The end of a line of text is where a program
    // acts on what it received, so a stretch never holds one back: the
    // screen changes at the moment the line's last byte comes off the line.
    Clock::time_point line_end_due(std::chrono::nanoseconds character) const {
        const auto is_line_end = [](std::uint8_t byte) { return byte == '\r' || byte == '\n'; };
        std::size_t i = position_;
        while (i < length_ && !is_line_end(buffer_[i])) {
            ++i;
        }
        if (i == length_) {
            return Clock::time_point::max();
        }
        while (i + 1 < length_ && is_line_end(buffer_[i + 1])) {
            ++i;
        }
        return due_ + static_cast<long long>(i - position_) * character;
    }

    void lock_wire() {
        while (wire_busy_.exchange(true, std::memory_order_acquire)) {
            std::this_thread::yield();
        }
    }
    void unlock_wire() { wire_busy_.store(false, std::memory_order_release); }

    std::chrono::nanoseconds character_time() const {
        return std::chrono::nanoseconds(character_ns_.load(std::memory_order_relaxed));
    }

    // With the wire held: the next character goes onto the line. A
    // character up to `catch_up` late keeps the line's timing, so that the
    // ones behind it follow at once: the CPU thread hands over a stretch that
    // way, with a pass of the program between any two. Later than that, the
    // line starts its timing again from now rather than make up for it in a
    // burst faster than any line.
    void deliver(Clock::time_point now, std::chrono::nanoseconds catch_up = {}) {
        const auto character = character_time();
        if (now - due_ > character + catch_up) {
            due_ = now;
        }
        pc_uart_receive(com_, buffer_[position_++]);
        due_ += character;
    }

    static void sleep_until_at_most(Clock::time_point until) {
        // The cheapest timed wait there is, to an absolute deadline; long
        // waits (slow lines) in pieces, so that a stop or new settings are
        // seen within 50 ms.
        until = std::min(until, Clock::now() + kLongestNap);
        const auto ns =
            std::chrono::duration_cast<std::chrono::nanoseconds>(until.time_since_epoch()).count();
        const timespec at{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
        ::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr);
    }

    void run() {
        // Until the program programs the UART there is no line.
        while (!stopping() && !opened_.load(std::memory_order_acquire)) {
            pollfd wake{wake_fd_, POLLIN, 0};
            if (::poll(&wake, 1, -1) > 0) {
                drain(wake_fd_);
            }
        }
        auto backoff = kFirstBackoff;
        while (!stopping()) {
            if (settings_dirty_.exchange(false, std::memory_order_acq_rel)) {
                apply_settings(false);
            }
            if (lost_) {
                // A lost source leaves the line quiet, as a cut cable would,
                // and is looked for again with a growing pause.
                if (sleep_until(wake_fd_, Clock::now() + backoff)) {
                    continue;
                }
                if (source_->open().empty()) {
                    lost_ = false;
                    backoff = kFirstBackoff;
                    apply_settings(true);
                } else {
                    backoff = std::min(backoff * 2, kMaxBackoff);
                }
                continue;
            }
            lock_wire();
            const bool empty = position_ == length_;
            const std::size_t delivered = length_;
            unlock_wire();
            if (empty) {
                // Read again only when everything read has gone onto the
                // line: a file or a socket faster than the line waits in the
                // kernel, not here. (While the buffer is empty nobody else
                // touches it.) A source that trickles is read once a
                // stretch, its bytes waiting in the kernel meanwhile; one that
                // filled the buffer is ahead of the line and read at once.
                if (!last_read_full_.load(std::memory_order_relaxed) &&
                    sleep_until(wake_fd_, last_read_ + kStretch) && stopping()) {
                    continue; // what was delivered is recorded on the way out
                }
                record(std::span<const std::uint8_t>(buffer_.data(), delivered));
                recording_flush_now_and_then();
                const int com = com_;
                const bool fifo_waiting = pc_uart_fifo_waiting(com);
                const auto timeout =
                    fifo_waiting ? std::max(std::chrono::milliseconds(1),
                                            std::chrono::duration_cast<std::chrono::milliseconds>(
                                                4 * character_time()))
                                 : kIdleWait;
                const long n = source_->read(buffer_, wake_fd_, timeout);
                last_read_ = Clock::now();
                last_read_full_.store(n == static_cast<long>(buffer_.size()),
                                      std::memory_order_relaxed);
                drain(wake_fd_);
                if (n < 0) {
                    source_->close();
                    lost_ = true;
                    backoff = kFirstBackoff;
                    lock_wire();
                    position_ = length_ = 0;
                    unlock_wire();
                    continue;
                }
                if (n == 0) {
                    lock_wire();
                    position_ = length_ = 0;
                    unlock_wire();
                    if (fifo_waiting && !stopping()) {
                        pc_uart_character_timeout(com);
                    }
                    continue;
                }
                lock_wire();
                position_ = 0;
                length_ = static_cast<std::size_t>(n);
                due_ = std::max(due_, Clock::now());
                unlock_wire();
                if (machine_cpu_idles()) {
                    machine_post_event(); // an idle CPU thread learns of the new deadline
                }
                continue;
            }
            const auto now = Clock::now();
            lock_wire();
            // A CPU thread that comes to its idle wait regularly hands over
            // each character from there, and this thread need not wake for
            // every one. It comes back just after the last character read
            // is due, and not before its next read: by then the CPU thread
            // has emptied the buffer, and this thread reads on. A CPU thread
            // that has fallen behind gets two stretches of grace; after that,
            // and whenever the CPU thread is busy, this thread hands over
            // the characters itself, each at its time.
            const bool cpu_serves = machine_cpu_idles();
            if (position_ < length_ && due_ <= now && (!cpu_serves || now - due_ >= kGrace)) {
                machine_wait_for_cpu(std::min<std::chrono::nanoseconds>(
                    2 * character_time(), std::chrono::milliseconds(2)));
                deliver(Clock::now());
                unlock_wire();
                continue;
            }
            Clock::time_point until = due_;
            if (cpu_serves && due_ <= now) {
                until = due_ + kGrace;
            } else if (cpu_serves) {
                const Clock::time_point last_due =
                    due_ + static_cast<long long>(length_ - position_ - 1) * character_time();
                const Clock::time_point next_read = last_read_ + kStretch;
                until = std::max(last_due + kSlack, next_read);
            }
            unlock_wire();
            if (cpu_serves) {
                sleep_until(wake_fd_, std::min(until, Clock::now() + kLongestNap));
            } else {
                sleep_until_at_most(until);
            }
        }
        lock_wire();
        record(std::span<const std::uint8_t>(buffer_.data(), position_));
        unlock_wire();
    }

    const int com_;
    std::unique_ptr<Source> source_;
    int wake_fd_ = -1;
    std::thread thread_;
    std::atomic<bool> opened_{false};
    std::atomic<bool> stopping_{false};
    std::atomic<bool> settings_dirty_{false};
    bool lost_ = false; // line thread only (and stop, after the join)

    std::mutex settings_mutex_; // the program's settings, handed to the line thread
    std::uint16_t divisor_ = 0;
    std::uint8_t lcr_ = 0x03;
    bool dtr_ = false;
    bool rts_ = false;
    bool format_changed_ = false;
    bool modem_changed_ = false;

    std::atomic<long long> character_ns_{uart_character_time(0, 0x03).count()};
    // Small: the line holds at most this much of what the source delivered.
    std::array<std::uint8_t, 64> buffer_{};
    // The wire: who holds it hands characters over. The CPU thread only
    // ever tries for it; the line thread waits the few microseconds.
    std::atomic<bool> wire_busy_{false};
    std::size_t position_ = 0;
    std::size_t length_ = 0;
    Clock::time_point due_{};                 // the next character may come off the line then
    Clock::time_point last_cpu_wake_{};       // wire: the CPU thread's stretch began then
    Clock::time_point last_read_{};           // line thread only
    std::atomic<bool> last_read_full_{false}; // the source was ahead of the line
};

std::array<std::unique_ptr<Line>, 4> lines;
bool started = false;

Clock::time_point serve_lines_from_cpu() {
    auto next = Clock::time_point::max();
    for (auto& line : lines) {
        if (line) {
            next = std::min(next, line->serve_from_cpu());
        }
    }
    return next;
}

} // namespace

void line_attach(int com, std::unique_ptr<Source> source) {
    if (com < 1 || com > 4 || started) {
        return;
    }
    auto& slot = lines[static_cast<std::size_t>(com - 1)];
    pc_uart_connect(com, nullptr);
    slot = std::make_unique<Line>(com, std::move(source));
    pc_uart_connect(com, slot.get());
}

void line_record_to(const std::string& path) {
    std::unique_lock lock(recording.mutex);
    if (recording.fd >= 0) {
        recording_flush_locked();
        ::close(recording.fd);
    }
    recording.path = path;
    recording.length = 0;
    recording.fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (recording.fd < 0) {
        const std::string message = path + ": " + std::strerror(errno);
        lock.unlock();
        host_fail(message);
    }
}

void lines_start() {
    if (started) {
        return;
    }
    started = true;
    for (auto& line : lines) {
        if (line) {
            line->start();
        }
    }
    machine_set_idle_device(serve_lines_from_cpu);
}

void lines_stop() {
    machine_set_idle_device(nullptr);
    for (int com = 1; com <= 4; ++com) {
        auto& line = lines[static_cast<std::size_t>(com - 1)];
        if (line) {
            line->stop();
            pc_uart_connect(com, nullptr);
            line.reset();
        }
    }
    started = false;
    std::lock_guard lock(recording.mutex);
    recording_flush_locked();
    if (recording.fd >= 0) {
        ::close(recording.fd);
        recording.fd = -1;
    }
}
