// How soon the screen follows the line: the whole program on the PC as the
// host runs it, the main thread as the CPU thread serving COM1's line from
// its halt, COM1 at 9600 baud 8N1 fed from a receiver's capture in groups
// of eight lines with a pause after each, so that every redraw stands
// alone. For each group: the time from the eighth line's LF to the first
// change of video memory, and to the redraw's end (the cursor after the PRN
// labels on row 22).
//
// Two marks of the LF, neither of them inside the line or the PC:
// - its hand-over: the receive interrupt's read of the LF from the UART,
//   in the same call on the CPU thread that handed the LF to the UART, a
//   microsecond after it; a device in front of COM1's UART on the bus, which
//   passes every access on, stamps it;
// - its own time: when the group was given to the source, plus one
//   character time for every byte after the first, as a receiver sends
//   them. The source is ahead of the line, as a file is, and the line takes
//   its bytes at the line's rate from the moment it reads them; this mark
//   includes how late the line handed them over.
//
//   redraw_latency [CAPTURE] [REDRAWS]
//
// An empty CAPTURE takes the built-in path. The observer spins on another
// core, which costs a core, so that its own wake-up stays out of the figures.
//
// Video memory is the CPU thread's plain memory, which the terminal only
// ever gets a copy of. The observer reads its generation and cursor while
// the CPU thread writes them, with atomic loads of aligned words: a race in
// the language's terms, harmless on this host for a measurement, and kept
// out of the program and its tests.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "monitor/monitor.h"
#include "platform/console/keyboard.h"
#include "platform/console/video.h"
#include "platform/host/halt.h"
#include "platform/host/line.h"
#include "platform/pc/devices_lock.h"
#include "platform/pc/machine.h"
#include "platform/pc/pc.h"
#include "platform/pc/port_bus.h"
#include "platform/pc/uart.h"
#include "tests/support/fake_source.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

template <typename T>
T peek(T& word) {
    return std::atomic_ref<T>(word).load(std::memory_order_relaxed);
}

std::uint32_t generation() {
    return peek(video_memory.generation);
}

// The cursor after the PRN labels: row 22, column 65.
bool redraw_done() {
    return peek(video_memory.cursor_row) == 21 && peek(video_memory.cursor_column) == 64;
}

// In front of COM1's UART on the bus: every access passed on, and the time
// of every eighth LF that the program reads from the receiver buffer.
class LfTap final : public PortDevice {
  public:
    std::uint8_t read(std::uint16_t offset) override {
        const std::uint8_t value = uart_ports(1).read(offset);
        // With DLAB set, offset 0 is the divisor's low byte: 12 at 9600.
        if (offset == 0 && value == '\n' && ++lfs_ % 8 == 0) {
            eighth_.store(Clock::now().time_since_epoch().count(), std::memory_order_release);
        }
        return value;
    }
    void write(std::uint16_t offset, std::uint8_t value) override {
        uart_ports(1).write(offset, value);
    }

    // The last eighth LF's time, or zero.
    Clock::time_point eighth() const {
        return Clock::time_point(Clock::duration(eighth_.load(std::memory_order_acquire)));
    }
    void forget() { eighth_.store(0, std::memory_order_release); }

  private:
    int lfs_ = 0; // CPU thread
    std::atomic<Clock::rep> eighth_{0};
};

LfTap tap;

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

// The marks of one redraw.
struct Sample {
    Clock::time_point due;     // the LF's time on a line that hands each character at its time
    Clock::time_point handed;  // the eighth LF read by the receive interrupt
    Clock::time_point changed; // the first change of video memory
    Clock::time_point done;    // the cursor after the PRN labels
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

// Spinning reads about once a microsecond: a wait with a zero timeout still
// sleeps for the timer slack.
void pause_a_microsecond() {
    const auto until = Clock::now() + 1us;
    while (Clock::now() < until) {
    }
}

bool changed_since(std::uint32_t seen, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    while (generation() == seen) {
        if (Clock::now() > deadline) {
            return false;
        }
        pause_a_microsecond();
    }
    return true;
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
void drive(FakeSource::State* source, const std::vector<std::string>* lines, int redraws,
           std::vector<Sample>* samples, bool* ok) {
    *ok = wait_for([source] { return source->opens() > 0; }, 10s);
    std::this_thread::sleep_for(300ms); // the start-up's drawing is over
    std::size_t next = 0;
    std::size_t given = 0;
    for (int group = 0; *ok && group < redraws; ++group) {
        std::string bytes;
        for (int i = 0; i < 8; ++i) {
            bytes += (*lines)[next];
            next = (next + 1) % lines->size();
        }
        const std::uint32_t before = generation();
        tap.forget();
        const auto pushed = Clock::now();
        source->push(bytes);
        given += bytes.size();
        // A group takes about half a second on the line.
        if (!changed_since(before, 5000ms)) {
            std::fprintf(stderr, "group %d: no redraw\n", group);
            *ok = false;
            break;
        }
        const auto changed = Clock::now();
        while (!redraw_done()) {
            if (!changed_since(generation(), 5000ms)) {
                std::fprintf(stderr, "group %d: the redraw did not end\n", group);
                *ok = false;
                break;
            }
        }
        const auto done = Clock::now();
        const auto handed = tap.eighth();
        if (handed < pushed) {
            std::fprintf(stderr, "group %d: redrawn before its eighth LF\n", group);
            *ok = false;
            break;
        }
        if (!wait_for([source, given] { return source->taken() == given; }, 5s)) {
            std::fprintf(stderr, "group %d: the line never took all of it\n", group);
            *ok = false;
            break;
        }
        // The first byte comes off the line when the line reads it, at once
        // for a line that waits for the source; each next one a character
        // time after the last.
        const auto due =
            pushed + static_cast<long long>(bytes.size() - 1) * uart_character_time(12, 0x03);
        samples->push_back({due, handed, changed, done});
        if (std::getenv("REDRAW_LATENCY_EACH") != nullptr) {
            std::fprintf(stderr, "%3d due %9.1f handed %8.1f done %8.1f us\n", group,
                         micros(changed - due), micros(changed - handed), micros(done - changed));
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
    const std::vector<std::string> lines = capture_lines(path);
    if (lines.empty() || redraws < 1) {
        std::fprintf(stderr, "usage: redraw_latency [CAPTURE] [REDRAWS]; no sentences in %s\n",
                     path.c_str());
        return 2;
    }

    // The PC switched on, its devices held by this thread, the CPU thread,
    // which serves the lines from its halt.
    pc_power_on();
    pc_devices_acquire();
    halt_start();
    auto owned = std::make_unique<FakeSource>(LineTiming::ahead, "mem://capture");
    const auto source = owned->state();
    line_attach(1, std::move(owned));
    port_bus_attach(kComPorts[0].base, 8, &tap);

    std::vector<Sample> samples;
    bool ok = false;
    std::thread driver(drive, source.get(), &lines, redraws, &samples, &ok);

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
    std::printf("%zu redraws, COM1 9600 8N1, %s, observer spinning\n", samples.size(),
                path.substr(slash == std::string::npos ? 0 : slash + 1).c_str());
    // From one mark of the LF to the change and to the end of the redraw.
    const auto report = [&samples](const char* from, Clock::time_point Sample::*mark) {
        std::vector<double> to_change;
        std::vector<double> to_done;
        for (const Sample& s : samples) {
            to_change.push_back(micros(s.changed - s.*mark));
            to_done.push_back(micros(s.done - s.*mark));
        }
        std::printf("from %s (%zu redraws):\n", from, to_change.size());
        print_figures("  to video changed", to_change);
        print_figures("  to redraw complete", to_done);
    };
    report("the LF handed over, read by the receive interrupt", &Sample::handed);
    report("the LF's time on a line that hands each character at its time", &Sample::due);
    return 0;
}
