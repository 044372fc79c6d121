// How soon the screen follows the line: the whole program on the PC, COM1 at
// 9600 baud 8N1 fed by the real line thread from a receiver's capture, in
// groups of eight lines with a pause after each, so that every redraw stands
// alone. For each group: the time from the eighth line's LF going onto the
// line to the first change of video memory, and to the redraw's end (the
// cursor after the PRN labels on row 22).
//
// Three marks of the LF, none of them inside the line or the PC:
// - the line's next read: the source below hands the line thread what it
//   holds in as few reads as the line's buffer allows, the last read of a
//   group ending with that LF, and the line thread reads again only once
//   everything it read has gone to the UART; the start of that read is
//   after the LF was delivered, by the line thread's own delay;
// - line_ready rising (spinning observer only): set in the interrupt that
//   took the LF, a few microseconds after the UART got it, on whichever
//   thread delivered it; the closest mark there is;
// - the LF's own time: when the first byte of the group was read, plus one
//   character time for every byte after it, as a receiver sends them. It
//   includes how far the line fell behind its timing or held characters
//   back, which a tty's bytes would spend waiting in the kernel.
//
//   redraw_latency [CAPTURE] [REDRAWS] [blocked]
//
// An empty CAPTURE takes the built-in path. The observer spins, which costs
// a core; with "blocked" it waits for changes as the terminal presenter
// does, in the kernel, and the figures include its wake-up.
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "monitor/monitor.h"
#include "platform/console/keyboard.h"
#include "platform/console/video.h"
#include "platform/host/line.h"
#include "platform/host/source.h"
#include "platform/pc/machine.h"
#include "platform/pc/uart.h"
#include "serial/line_assembler.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Bytes pushed by the driver; stamps the first read after a group's last
// byte has been handed out, which the line thread makes only once that byte
// has gone onto the line.
class GroupSource final : public Source {
  public:
    GroupSource() : data_fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
    ~GroupSource() override { ::close(data_fd_); }
    GroupSource(const GroupSource&) = delete;
    GroupSource& operator=(const GroupSource&) = delete;

    const std::string& name() const override { return name_; }
    std::string open() override {
        opened_.store(true);
        return {};
    }
    void close() override {}

    long read(std::span<std::uint8_t> buffer, int wake_fd,
              std::chrono::milliseconds timeout) override {
        const auto entered = Clock::now();
        for (int pass = 0; pass < 2; ++pass) {
            {
                std::lock_guard lock(mutex_);
                if (group_out_) {
                    group_out_ = false;
                    delivered_ns_.store(entered.time_since_epoch().count(),
                                        std::memory_order_release);
                }
                std::size_t n = 0;
                while (n < buffer.size() && !bytes_.empty()) {
                    buffer[n++] = bytes_.front();
                    bytes_.pop_front();
                }
                if (n > 0) {
                    if (group_in_) {
                        group_in_ = false;
                        first_read_ns_.store(Clock::now().time_since_epoch().count(),
                                             std::memory_order_release);
                    }
                    group_out_ = bytes_.empty();
                    return static_cast<long>(n);
                }
            }
            if (pass == 0) {
                pollfd fds[2] = {{data_fd_, POLLIN, 0}, {wake_fd, POLLIN, 0}};
                if (::poll(fds, 2, static_cast<int>(timeout.count())) <= 0 ||
                    (fds[1].revents & POLLIN) != 0) {
                    return 0;
                }
                std::uint64_t count = 0;
                while (::read(data_fd_, &count, sizeof count) > 0) {
                }
            }
        }
        return 0;
    }

    void push(const std::string& bytes) {
        {
            std::lock_guard lock(mutex_);
            bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
            group_in_ = true;
        }
        delivered_ns_.store(0, std::memory_order_release);
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(data_fd_, &one, sizeof one);
    }

    bool opened() const { return opened_.load(); }
    // When the line first took bytes of the last group.
    long long first_read_ns() const { return first_read_ns_.load(std::memory_order_acquire); }
    // When the last group's final byte was seen gone, or 0 while it is not.
    long long delivered_ns() const { return delivered_ns_.load(std::memory_order_acquire); }

  private:
    std::string name_ = "mem://capture";
    std::mutex mutex_;
    std::deque<std::uint8_t> bytes_;
    bool group_out_ = false; // the queue ran empty with the last read
    bool group_in_ = false;  // a group was pushed and nothing of it read yet
    int data_fd_ = -1;
    std::atomic<bool> opened_{false};
    std::atomic<long long> delivered_ns_{0};
    std::atomic<long long> first_read_ns_{0};
};

// The capture's sentences as the receiver sent them, line ends included;
// its header lines left out.
std::vector<std::string> capture_lines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        if (line.starts_with("#")) {
            continue;
        }
        lines.push_back(line + '\n');
    }
    return lines;
}

// The marks of one redraw. `ready` is zero when it was not seen.
struct Sample {
    Clock::time_point due;       // the LF's time on a line that never batched
    Clock::time_point delivered; // the line's next read after the LF
    Clock::time_point ready;     // the eighth line_ready
    Clock::time_point changed;   // the first change of video memory
    Clock::time_point done;      // the cursor after the PRN labels
};

double micros(Clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
}

double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    const auto index =
        static_cast<std::size_t>(std::lround(p * static_cast<double>(values.size() - 1)));
    return values[index];
}

void print_figures(const char* what, const std::vector<double>& values) {
    std::printf("%-22s median %8.1f us   p90 %8.1f us   max %8.1f us\n", what,
                percentile(values, 0.5), percentile(values, 0.9),
                *std::max_element(values.begin(), values.end()));
}

// The cursor after the PRN labels: row 22, column 65.
bool redraw_done(const VideoSnapshot& screen) {
    return screen.cursor_row == 21 && screen.cursor_column == 64;
}

// The observer: spinning, so that its own wake-up stays out of the figures
// (it costs a core), or blocked in the kernel as the terminal presenter is.
bool spinning = true;

// Spinning reads the generation from a snapshot, about once a microsecond:
// a wait with a zero timeout still sleeps for the timer slack.
void pause_a_microsecond() {
    const auto until = Clock::now() + 1us;
    while (Clock::now() < until) {
    }
}

bool changed_since(std::uint32_t seen, std::chrono::milliseconds limit) {
    if (!spinning) {
        return video_wait_change(seen, limit);
    }
    const auto deadline = Clock::now() + limit;
    while (video_snapshot().generation == seen) {
        if (Clock::now() > deadline) {
            return false;
        }
        pause_a_microsecond();
    }
    return true;
}

// While spinning, the observer also watches each finished line being handed
// to the program: line_ready rises in the interrupt that took the LF, a few
// microseconds after the UART got it. The moment the eighth rises, or zero if
// the screen changed first (a rise missed) or nothing came.
Clock::time_point eighth_line_ready(std::uint32_t seen) {
    const auto deadline = Clock::now() + 5s;
    bool ready = line_ready.load(std::memory_order_acquire) != 0;
    int rises = 0;
    for (unsigned pass = 1;; ++pass) {
        const bool now_ready = line_ready.load(std::memory_order_acquire) != 0;
        if (now_ready && !ready && ++rises == 8) {
            return Clock::now();
        }
        ready = now_ready;
        if (pass % 1024 == 0 && (video_snapshot().generation != seen || Clock::now() > deadline)) {
            return {};
        }
    }
}

template <typename Condition>
bool wait_for(Condition done, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Feeds the groups and watches video memory; ends the program with ESC.
void drive(GroupSource* source, const std::vector<std::string>* lines, int redraws,
           std::vector<Sample>* samples, int* missed, bool* ok) {
    *ok = wait_for([source] { return source->opened() && keyboard_polled(); }, 10s);
    std::this_thread::sleep_for(200ms); // the start-up's drawing is over
    std::size_t next = 0;
    for (int group = 0; *ok && group < redraws; ++group) {
        std::string bytes;
        for (int i = 0; i < 8; ++i) {
            bytes += (*lines)[next];
            next = (next + 1) % lines->size();
        }
        const std::uint32_t before = video_snapshot().generation;
        source->push(bytes);
        // A group takes about half a second on the line.
        const Clock::time_point ready_at =
            spinning ? eighth_line_ready(before) : Clock::time_point{};
        if (!changed_since(before, 5000ms)) {
            std::fprintf(stderr, "group %d: no redraw\n", group);
            *ok = false;
            break;
        }
        const auto changed = Clock::now();
        VideoSnapshot screen = video_snapshot();
        while (!redraw_done(screen)) {
            if (!changed_since(screen.generation, 5000ms)) {
                std::fprintf(stderr, "group %d: the redraw did not end\n", group);
                *ok = false;
                break;
            }
            screen = video_snapshot();
        }
        const auto done = Clock::now();
        if (!wait_for([source] { return source->delivered_ns() != 0; }, 5s)) {
            std::fprintf(stderr, "group %d: the line never came back for more\n", group);
            *ok = false;
            break;
        }
        // The first byte goes onto the line when it is read, each next one
        // character time after the last.
        const auto first = Clock::time_point(Clock::duration(source->first_read_ns()));
        const auto due =
            first + static_cast<long long>(bytes.size() - 1) * uart_character_time(12, 0x03);
        const auto delivered = Clock::time_point(Clock::duration(source->delivered_ns()));
        if (spinning && ready_at == Clock::time_point{}) {
            // The observer missed the eighth line (it was descheduled, or the
            // program took the line within a few loads): its times are off.
            ++*missed;
        } else {
            samples->push_back({due, delivered, ready_at, changed, done});
        }
        if (std::getenv("REDRAW_LATENCY_EACH") != nullptr) {
            std::fprintf(stderr, "%3d due %9.1f delivered %8.1f ready %8.1f done %8.1f us\n", group,
                         micros(changed - due), micros(changed - delivered),
                         ready_at != Clock::time_point{} ? micros(changed - ready_at) : -1.0,
                         micros(done - changed));
        }
        std::this_thread::sleep_for(50ms);
    }
    keyboard_push(kKeyEscape);
}

} // namespace

int main(int argc, char* argv[]) {
    const std::string path = argc > 1 && argv[1][0] != '\0'
                                 ? argv[1]
                                 : std::string(VANDREL_BENCH_CAPTURES_DIR) + "/bu353s4.log";
    const int redraws = argc > 2 ? std::atoi(argv[2]) : 100;
    spinning = !(argc > 3 && std::string(argv[3]) == "blocked");
    const std::vector<std::string> lines = capture_lines(path);
    if (lines.empty() || redraws < 1) {
        std::fprintf(stderr,
                     "usage: redraw_latency [CAPTURE] [REDRAWS] [blocked]; no sentences in %s\n",
                     path.c_str());
        return 2;
    }

    auto owned = std::make_unique<GroupSource>();
    GroupSource* source = owned.get();
    line_attach(1, std::move(owned));
    lines_start();

    std::vector<Sample> samples;
    bool ok = false;
    int missed = 0;
    std::thread driver(drive, source, &lines, redraws, &samples, &missed, &ok);

    // The program on this thread, the CPU thread, as the host runs it.
    std::string name = "vandrel";
    std::string com = "1";
    std::string baud = "9600";
    std::string tz = "0";
    char* program_argv[] = {name.data(), com.data(), baud.data(), tz.data(), nullptr};
    const int status = monitor_main(4, program_argv);
    driver.join();
    machine_run_exit_handlers();
    lines_stop();

    if (status != 0 || !ok || samples.empty()) {
        std::fprintf(stderr, "status %d, %zu redraws measured\n", status, samples.size());
        return 1;
    }
    const std::size_t slash = path.find_last_of('/');
    std::printf("%zu redraws, COM1 9600 8N1, %s, observer %s\n", samples.size(),
                path.substr(slash == std::string::npos ? 0 : slash + 1).c_str(),
                spinning ? "spinning" : "blocked");
    if (missed > 0) {
        std::printf("%d more redraws left out: the observer missed their eighth line\n", missed);
    }
    // From one mark of the LF to the change and to the end of the redraw.
    const auto report = [&samples](const char* from, Clock::time_point Sample::*mark) {
        std::vector<double> to_change;
        std::vector<double> to_done;
        for (const Sample& s : samples) {
            if (s.*mark != Clock::time_point{}) {
                to_change.push_back(micros(s.changed - s.*mark));
                to_done.push_back(micros(s.done - s.*mark));
            }
        }
        if (to_change.empty()) {
            return;
        }
        std::printf("from %s (%zu redraws):\n", from, to_change.size());
        print_figures("  to video changed", to_change);
        print_figures("  to redraw complete", to_done);
    };
    report("the LF handed to the UART, seen by the line's next read", &Sample::delivered);
    report("the LF handed to the program, line_ready rising", &Sample::ready);
    report("the LF's time on a line that hands each character at its time", &Sample::due);
    return 0;
}
