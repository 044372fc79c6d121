// The serial line and the interrupt path, measured:
//   lines lost      10,000 sentences at 115200 back to back through the whole
//                   path, the benchmark's thread as the CPU thread serving the
//                   line from its halt and polling line_ready as the
//                   monitor's loop does, while two more threads keep two
//                   cores busy;
//   interrupt       one character: UART, 8259A, wrapper, serial_isr,
//                   rx_accept_byte and the EOI, as the halt hands it over;
//   CPU thread      a 1 Hz receiver at 9600 for 20 s: the line served and
//                   the lines taken.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "monitor/serial_config.h"
#include "nmea/nmea.h"
#include "platform/console/keyboard.h"
#include "platform/host/halt.h"
#include "platform/host/line.h"
#include "platform/pc/devices_lock.h"
#include "platform/pc/machine.h"
#include "platform/pc/pc.h"
#include "serial/line_assembler.h"
#include "serial/serial_driver.h"
#include "tests/support/fake_source.h"
#include "tests/support/program_globals.h"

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

// The PC as at power-on, the program as at load, the driver's port at
// `baud`, the devices held by this thread as the CPU thread holds them.
void fresh_program(std::uint32_t baud) {
    pc_power_on();
    reset_program_globals();
    serial_config = {0x3F8, 0x0C, baud, 0, 8, 1};
}

// The monitor's loop, as far as the line goes: take a waiting line, or halt
// until the next interrupt, when the CPU thread serves the line. Ends at a
// key.
long main_side() {
    long lines = 0;
    while (!keyboard_has_key()) {
        if (line_ready.load(std::memory_order_acquire) != 0) {
            nmea_decode(sentence_buffer);
            ++lines;
        } else {
            cpu_halt();
        }
    }
    keyboard_reset();
    return lines;
}

// The host's halt, registered once; the benchmark's thread is the CPU thread.
void use_the_hosts_halt() {
    static const bool registered = [] {
        halt_start();
        return true;
    }();
    (void)registered;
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
    use_the_hosts_halt();
    for (auto _ : state) {
        (void)_;
        fresh_program(115200);
        pc_devices_acquire();
        // A file's timing: all there before the line is, from the moment the
        // driver has programmed the UART and the line opens it; it goes onto
        // the line at 115200 bit/s back to back.
        auto owned = std::make_unique<FakeSource>(LineTiming::ahead, "bench://receiver");
        const auto source = owned->state();
        source->push(bytes);
        line_attach(1, std::move(owned));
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
        // Done once the source has handed over its last byte and the line's
        // queue (4096 bytes, 0.36 s at 115200) has had the time to go out:
        // a key ends the main side.
        std::thread finisher([&] {
            while (source->taken() < bytes.size()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            std::this_thread::sleep_for(std::chrono::seconds(1));
            keyboard_push(kKeyEscape);
        });
        const long lines = main_side();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        finisher.join();
        stop_busy = true;
        for (auto& t : busy) {
            t.join();
        }
        machine_run_exit_handlers();
        lines_stop();
        pc_devices_release();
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

// One character handed to the UART as the CPU thread's halt hands it over,
// with the devices held: the UART, the 8259A, the wrapper, serial_isr,
// rx_accept_byte and the EOI.
void BM_OneInterrupt(benchmark::State& state) {
    fresh_program(115200);
    const DevicesHeld held;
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
        pc_receive_character(1, static_cast<std::uint8_t>(bytes[i]));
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

double thread_cpu_seconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// The CPU thread's whole cost with a 1 Hz receiver at 9600: serving the line
// from its halt and taking each line, for 20 s. A feeder thread plays the
// receiver behind a USB adapter that hands over what came in every 16 ms.
void BM_CpuThreadAt9600With1HzReceiver(benchmark::State& state) {
    constexpr int kSeconds = 20;
    const auto character = std::chrono::nanoseconds(1041667);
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
    use_the_hosts_halt();
    for (auto _ : state) {
        (void)_;
        fresh_program(9600);
        pc_devices_acquire();
        auto owned = std::make_unique<FakeSource>(LineTiming::serial, "bench://receiver");
        const auto source = owned->state();
        line_attach(1, std::move(owned));
        if (serial_open() != 0) {
            state.SkipWithError("serial_open failed");
            break;
        }
        const auto t0 = Clock::now() + std::chrono::milliseconds(100);
        const auto end = t0 + std::chrono::seconds(kSeconds);
        // Byte i is on the wire one character time after the one before it,
        // from the start of its second, and handed over at the next tick.
        std::thread receiver([&] {
            std::size_t next = 0;
            for (auto at = t0; at < end; at += tick) {
                std::this_thread::sleep_until(at);
                const auto since = at - t0;
                std::size_t until = next;
                while (until < bytes.size()) {
                    const auto e = static_cast<std::size_t>(
                        std::upper_bound(epoch_start.begin(), epoch_start.end(), until) -
                        epoch_start.begin() - 1);
                    const auto on_wire =
                        std::chrono::seconds(e) +
                        (static_cast<long long>(until - epoch_start[e]) + 1) * character;
                    if (on_wire > since) {
                        break;
                    }
                    ++until;
                }
                if (until > next) {
                    source->push(std::string_view(bytes).substr(next, until - next));
                    next = until;
                }
            }
            keyboard_push(kKeyEscape);
        });
        std::this_thread::sleep_until(t0);
        const double cpu0 = thread_cpu_seconds();
        const auto start = Clock::now();
        const long lines = main_side();
        const double cpu = thread_cpu_seconds() - cpu0;
        const double wall = std::chrono::duration<double>(Clock::now() - start).count();
        receiver.join();
        machine_run_exit_handlers();
        lines_stop();
        pc_devices_release();
        state.counters["lines"] = static_cast<double>(lines);
        state.counters["cpu_thread_percent"] = 100.0 * cpu / wall;
        state.counters["cpu_us_per_char"] =
            1e6 * cpu / (static_cast<double>(bytes.size()) * wall / (kSeconds + 1));
    }
}
BENCHMARK(BM_CpuThreadAt9600With1HzReceiver)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// What one timed wake of a thread costs the thread itself on this host: the
// floor under a thread that would wake once per character.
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
