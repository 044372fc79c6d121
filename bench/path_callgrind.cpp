// The emulated path for callgrind: every byte of the captures, back to back
// at 115200 baud, from the line's queue through the UART, the 8259A, the
// vector and its wrapper, serial_isr and the EOI to rx_accept_byte, one
// character per halt of the processor as the program's loop takes them.
// Run with --toggle-collect='lines_hand_over*' for the path itself, or
// --toggle-collect='cpu_halt*' for everything a halt does per character
// (reading the source, the schedule, the other lines, the wait).
#include <cstdio>

#include "bench/capture_sentences.h"
#include "monitor/serial_config.h"
#include "platform/host/halt.h"
#include "platform/host/line.h"
#include "platform/host/reopener.h"
#include "platform/pc/devices_lock.h"
#include "platform/pc/machine.h"
#include "platform/pc/pc.h"
#include "serial/serial_driver.h"
#include "tests/support/fake_source.h"

int main(int argc, char** argv) {
    const std::string bytes = bench::capture_bytes(bench::captures_dir(argc, argv));
    pc_power_on();
    pc_devices_acquire(); // the processor runs
    reopener_start(machine_wake);
    halt_start();
    auto source = std::make_unique<FakeSource>(LineTiming::ahead);
    auto state = source->state();
    state->push(bytes);
    line_attach(1, std::move(source));
    serial_config = SerialConfig{0x3F8, 12, 115200, 0, 8, 1};
    if (serial_open() != 0) {
        std::fprintf(stderr, "the driver did not install\n");
        return 1;
    }
    long lines = 0;
    long halts = 0;
    while (state->taken() < bytes.size() || rx_len != 0) {
        cpu_halt();
        ++halts;
        if (line_ready.load(std::memory_order_relaxed) != 0) {
            line_ready.store(0, std::memory_order_relaxed);
            ++lines;
        }
    }
    machine_run_exit_handlers();
    lines_stop();
    std::printf("bytes: %zu, lines: %ld, halts: %ld\n", bytes.size(), lines, halts);
    return 0;
}
