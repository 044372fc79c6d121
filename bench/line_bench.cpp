// The serial line and the interrupt path, measured:
//   lines lost      10,000 sentences at 115200 back to back through the whole
//                   path, the main side polling line_ready as the monitor's
//                   loop does, while two more threads keep two cores busy;
//   interrupt       one character: UART, 8259A, wrapper, serial_isr,
//                   rx_accept_byte and the EOI, as the line thread runs it;
//   line thread CPU a 1 Hz receiver at 9600 for 20 s.
#include <benchmark/benchmark.h>

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "monitor/serial_config.h"
#include "nmea/nmea.h"
#include "platform/host/host.h"
#include "platform/host/line.h"
#include "platform/pc/machine.h"
#include "platform/pc/pc_testing.h"
#include "platform/pc/uart.h"
#include "serial/line_assembler.h"
#include "serial/serial_driver.h"

void host_fail(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    std::exit(255);
}
void host_note(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
}

namespace {

using Clock = std::chrono::steady_clock;

// One second of a receiver's output, checksums made the receiver's way.
std::vector<std::string> one_epoch(int second) {
    char t[16];
    std::snprintf(t, sizeof t, "1234%02d", second % 60);
    const std::string time = t;
    const std::vector<std::string> bodies{
        "$GPGGA," + time + ".00,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,",
        "$GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1",
        "$GPGSV,3,1,11,03,03,111,00,04,15,270,00,06,01,010,00,13,06,292,00",
        "$GPGSV,3,2,11,14,25,170,00,16,57,208,39,18,67,296,40,19,40,246,00",
        "$GPGSV,3,3,11,22,42,067,42,24,14,311,43,27,05,244,00,,,,",
        "$GPRMC," + time + ",A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W",
        "$GPVTG,054.7,T,034.4,M,005.5,N,010.2,K",
        "$GPZDA," + time + ".00,23,12,2026,00,00",
    };
    std::vector<std::string> sentences;
    for (const std::string& body : bodies) {
        char text[128];
        std::snprintf(text, sizeof text - 6, "%s", body.c_str());
        nmea_append_checksum(text);
        sentences.emplace_back(text);
    }
    return sentences;
}

// Hands the line what a receiver has sent so far. `ready_at(i)` is when
// byte i has arrived; the source hands it over no earlier.
class ScriptedSource : public Source {
  public:
    using ReadyAt = std::function<Clock::time_point(std::size_t)>;
    ScriptedSource(std::string bytes, ReadyAt ready_at)
        : bytes_(std::move(bytes)), ready_at_(std::move(ready_at)) {}
    const std::string& name() const override { return name_; }
    std::string open() override { return {}; }
    void close() override {}
    long read(std::span<std::uint8_t> buffer, int wake_fd,
              std::chrono::milliseconds timeout) override {
        thread_.store(pthread_self());
        has_thread_.store(true);
        if (next_ == bytes_.size()) {
            pollfd wake{wake_fd, POLLIN, 0};
            ::poll(&wake, 1, static_cast<int>(timeout.count()));
            return 0;
        }
        const auto ready = ready_at_(next_);
        if (ready > Clock::now()) {
            const auto wait = std::min<Clock::duration>(ready - Clock::now(), timeout);
            const auto ms = std::chrono::ceil<std::chrono::milliseconds>(wait).count();
            pollfd wake{wake_fd, POLLIN, 0};
            if (::poll(&wake, 1, static_cast<int>(ms)) > 0 || ready > Clock::now()) {
                return 0;
            }
        }
        const auto now = Clock::now();
        std::size_t n = 0;
        while (n < buffer.size() && next_ < bytes_.size() && ready_at_(next_) <= now) {
            buffer[n++] = static_cast<std::uint8_t>(bytes_[next_++]);
        }
        if (next_ == bytes_.size()) {
            finished_.store(true);
        }
        return static_cast<long>(n);
    }
    bool finished() const { return finished_.load(); }
    bool thread_known() const { return has_thread_.load(); }
    pthread_t thread() const { return thread_.load(); }

  private:
    std::string name_ = "bench://receiver";
    std::string bytes_;
    ReadyAt ready_at_;
    std::size_t next_ = 0;
    std::atomic<pthread_t> thread_{};
    std::atomic<bool> has_thread_{false};
    std::atomic<bool> finished_{false};
};

void fresh_program(std::uint32_t baud) {
    pc_reset();
    install_guard = 0x5A;
    serial_config = {0x3F8, 0x0C, baud, 0, 8, 1};
    std::memset(&sentence_buffer, 0, sizeof sentence_buffer);
    rx_len = 0;
    line_ready.store(0);
}

// The monitor's loop, as far as the line goes: take a waiting line, or idle
// until the next interrupt.
template <typename Done>
long main_side(Done done) {
    long lines = 0;
    while (!done()) {
        if (line_ready.load(std::memory_order_acquire) != 0) {
            nmea_decode(sentence_buffer);
            ++lines;
        } else {
            machine_idle(std::chrono::milliseconds(100));
        }
    }
    return lines;
}

void BM_LinesLostAt115200(benchmark::State& state) {
    const int busy_threads = static_cast<int>(state.range(0));
    const int kSentences = static_cast<int>(state.range(1));
    std::string bytes;
    int made = 0;
    for (int second = 0; made < kSentences; ++second) {
        for (const std::string& s : one_epoch(second)) {
            if (made++ < kSentences) {
                bytes += s;
            }
        }
    }
    for (auto _ : state) {
        (void)_;
        fresh_program(115200);
        // All there at once, from the moment the driver is installed: what
        // came before would only be the cut-off start of a sentence.
        auto go = std::make_shared<std::atomic<bool>>(false);
        auto owned = std::make_unique<ScriptedSource>(bytes, [go](std::size_t) {
            return go->load() ? Clock::time_point::min() : Clock::time_point::max();
        });
        ScriptedSource* source = owned.get();
        line_attach(1, std::move(owned));
        lines_start();
        std::atomic<bool> stop_busy{false};
        std::vector<std::thread> busy;
        busy.reserve(static_cast<std::size_t>(busy_threads));
        for (int i = 0; i < busy_threads; ++i) {
            busy.emplace_back([&] {
                std::uint64_t x = 0;
                while (!stop_busy.load(std::memory_order_relaxed)) {
                    benchmark::DoNotOptimize(x += 1);
                }
            });
        }
        const auto start = Clock::now();
        if (serial_open() != 0) {
            state.SkipWithError("serial_open failed");
            break;
        }
        go->store(true);
        // Done once the source has handed over its last byte and the line's
        // buffer has had the time to go out.
        bool finished = false;
        Clock::time_point finished_at{};
        const long lines = main_side([&] {
            if (!finished && source->finished()) {
                finished = true;
                finished_at = Clock::now();
            }
            return finished && Clock::now() > finished_at + std::chrono::milliseconds(200);
        });
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        stop_busy = true;
        for (auto& t : busy) {
            t.join();
        }
        machine_run_exit_handlers();
        lines_stop();
        state.counters["sentences"] = kSentences;
        state.counters["lines_taken"] = static_cast<double>(lines);
        state.counters["lines_lost"] = static_cast<double>(kSentences - lines);
        state.counters["seconds"] = seconds;
    }
}
// Two cores kept busy, 10,000 sentences; and a short run on a quiet machine.
BENCHMARK(BM_LinesLostAt115200)
    ->ArgNames({"busy", "sentences"})
    ->Args({2, 10000})
    ->Args({0, 2000})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

void BM_OneInterrupt(benchmark::State& state) {
    fresh_program(115200);
    if (serial_open() != 0) {
        state.SkipWithError("serial_open failed");
        return;
    }
    std::string bytes;
    for (const std::string& s : one_epoch(0)) {
        bytes += s;
    }
    std::size_t i = 0;
    for (auto _ : state) {
        (void)_;
        pc_uart_receive(1, static_cast<std::uint8_t>(bytes[i]));
        if (++i == bytes.size()) {
            i = 0;
        }
        // The main side's part, kept as small as can be.
        if (line_ready.load(std::memory_order_relaxed) != 0) {
            line_ready.store(0, std::memory_order_relaxed);
        }
    }
    machine_run_exit_handlers();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OneInterrupt);

double thread_cpu_seconds(pthread_t thread) {
    clockid_t clock{};
    timespec ts{};
    if (pthread_getcpuclockid(thread, &clock) != 0 || clock_gettime(clock, &ts) != 0) {
        return -1;
    }
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void BM_LineThreadCpuAt9600With1HzReceiver(benchmark::State& state) {
    constexpr int kSeconds = 20;
    const auto character = std::chrono::nanoseconds(1041667);
    // A USB adapter hands over what came in every 16 ms.
    const auto tick = std::chrono::milliseconds(16);
    std::string bytes;
    std::vector<std::size_t> epoch_start;
    for (int second = 0; second <= kSeconds; ++second) {
        epoch_start.push_back(bytes.size());
        for (const std::string& s : one_epoch(second)) {
            bytes += s;
        }
    }
    epoch_start.push_back(bytes.size());
    for (auto _ : state) {
        (void)_;
        fresh_program(9600);
        const auto t0 = Clock::now() + std::chrono::milliseconds(100);
        auto ready_at = [=](std::size_t i) {
            const auto e = static_cast<std::size_t>(
                std::upper_bound(epoch_start.begin(), epoch_start.end(), i) - epoch_start.begin() -
                1);
            const auto on_wire = t0 + std::chrono::seconds(e) +
                                 (static_cast<long long>(i - epoch_start[e]) + 1) * character;
            const auto since = on_wire - t0;
            return t0 + (since / tick + 1) * tick;
        };
        auto owned = std::make_unique<ScriptedSource>(bytes, ready_at);
        ScriptedSource* source = owned.get();
        line_attach(1, std::move(owned));
        lines_start();
        if (serial_open() != 0) {
            state.SkipWithError("serial_open failed");
            break;
        }
        while (!source->thread_known()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const pthread_t line_thread = source->thread();
        const double cpu0 = thread_cpu_seconds(line_thread);
        const auto start = Clock::now();
        const auto end = start + std::chrono::seconds(kSeconds);
        const long lines = main_side([&] { return Clock::now() >= end; });
        const double cpu = thread_cpu_seconds(line_thread) - cpu0;
        const double wall = std::chrono::duration<double>(Clock::now() - start).count();
        machine_run_exit_handlers();
        lines_stop();
        state.counters["lines"] = static_cast<double>(lines);
        state.counters["line_thread_cpu_percent"] = 100.0 * cpu / wall;
        state.counters["cpu_us_per_char"] =
            1e6 * cpu / (static_cast<double>(bytes.size()) * wall / (kSeconds + 1));
    }
}
BENCHMARK(BM_LineThreadCpuAt9600With1HzReceiver)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// What one timed wake of a thread costs the thread itself on this host: the
// floor under the line thread's CPU, which wakes once per character.
void BM_TimedWakeCpu(benchmark::State& state) {
    for (auto _ : state) {
        (void)_;
        constexpr int kWakes = 500;
        timespec c0{};
        timespec c1{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &c0);
        auto due = Clock::now();
        for (int i = 0; i < kWakes; ++i) {
            due += std::chrono::microseconds(1042);
            const auto ns =
                std::chrono::duration_cast<std::chrono::nanoseconds>(due.time_since_epoch())
                    .count();
            const timespec at{static_cast<time_t>(ns / 1000000000),
                              static_cast<long>(ns % 1000000000)};
            clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr);
        }
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &c1);
        const double cpu = static_cast<double>(c1.tv_sec - c0.tv_sec) +
                           static_cast<double>(c1.tv_nsec - c0.tv_nsec) * 1e-9;
        state.counters["cpu_us_per_wake"] = 1e6 * cpu / kWakes;
    }
}
BENCHMARK(BM_TimedWakeCpu)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
