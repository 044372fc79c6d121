// A stand-in for the monitor, for the terminal's tests: it draws a known
// screen through the console operations, shows each key code it reads, and
// ends on ESC the way the monitor does. The first argument picks a scenario.
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>

#include "platform/host/host.h"
#include "platform/host/host_run.h"
#include "platform/platform.h"

namespace {

// Code-page-437 bytes whose glyphs the tests look for, among them the
// control codes a receiver could put into a field.
void draw_glyph_row() {
    console_write("deg:%c block:%c smile:%c esc:%c bel:%c bs:%c cr:%c csi:%c nul:%c|", 0xF8, 0xDB,
                  0x01, 0x1B, 0x07, 0x08, 0x0D, 0x9B, 0);
    console_write_line("");
}

void draw_edges() {
    console_goto(1, 20);
    console_write("row twenty");
    console_goto(71, 24);
    console_write("right-edge");
    console_goto(1, 25);
    console_write("bottom");
}

// The monitor's redraw, once a second: rows 5 to 22 rewritten whole, with
// a clock and a counter changing, as the status lines and the satellite
// view change with each fix.
void redraw(unsigned tick) {
    console_goto(1, 5);
    console_write("UTC+0: %2u:%02u:%02u, 31.12.2014, Fix: 1 (valid), Fix mode: 3D", 3,
                  tick / 60 % 60, tick % 60);
    console_clear_eol();
    console_write_line("");
    for (int row = 6; row <= 22; ++row) {
        console_write("%02d %-6s %4u%c", row, "steady", row == 9 ? tick : 42u, 0xF8);
        console_clear_eol();
        console_write_line("");
    }
}

void note_exit() {
    host_note("harness: exit handler ran");
}

// As the driver's serial_close can do, reprogramming a UART whose source
// cannot be opened.
void fail_again() {
    host_fail("harness: the source is still away");
}

[[noreturn]] void stuck() {
    // A CPU that never comes back to the console: only the watchdog ends it.
    for (;;) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
}

int run(int argc, char* argv[]) {
    const std::string mode = argc > 1 ? argv[1] : "screen";
    console_clear();
    if (mode == "fail-early") {
        host_fail("harness: the source cannot be opened");
    }
    console_write_line("Vandrel 1.1");
    draw_glyph_row();
    if (mode == "error") {
        console_write("\nERROR: cannot install UART receiver ISR...");
        return 255;
    }
    if (mode == "syntax") {
        console_write_line("\nSyntax: harness");
        return 0;
    }
    draw_edges();
    console_goto(1, 12);
    auto next_redraw = std::chrono::steady_clock::now();
    unsigned tick = 0;
    for (;;) {
        if (mode == "redraw" && std::chrono::steady_clock::now() >= next_redraw) {
            redraw(tick++);
            next_redraw += std::chrono::seconds(1);
        }
        if (key_available() == 0) {
            continue;
        }
        const int key = key_read();
        if (mode == "echo") {
            console_write("key %d\n", key);
        } else {
            console_goto(1, 10);
            console_write("key %d", key);
            console_clear_eol();
            console_goto(1, 12);
        }
        switch (key) {
        case 27:
            console_goto(1, 23);
            console_set_cursor(2);
            return 0;
        case 'h':
            console_set_cursor(0);
            break;
        case 'b':
            console_set_cursor(1);
            break;
        case 'f':
            host_fail("harness: the source went away");
        case 'n':
            host_note("harness: a note for later");
            break;
        case 's':
            stuck();
        case 'r':
            exit_handler_register(note_exit);
            exit_handler_register(fail_again);
            host_fail("harness: the source went away");
        case 'x':
            return 3;
        default:
            break;
        }
    }
}

} // namespace

int main(int argc, char* argv[]) {
    host_start();
    host_exit(run(argc, argv));
}
