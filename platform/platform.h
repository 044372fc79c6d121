// The operations the program calls on its machine, and nothing else: I/O
// ports, the processor's interrupt flag, the DPMI vector services, IRET
// wrappers, exit handlers, the BIOS timer, the text console and the
// keyboard. The driver and
// the monitor include only this header of the platform, so that a build for
// another machine replaces platform/ and touches nothing else.
#pragma once

#include <cstdint>

// ---- x86 processor -------------------------------------------------------

std::uint8_t port_in(std::uint16_t port);              // IN AL, DX
void port_out(std::uint16_t port, std::uint8_t value); // OUT DX, AL
void cpu_disable_interrupts();                         // CLI
void cpu_enable_interrupts();                          // STI

// ---- DPMI host and run-time library --------------------------------------

// A protected-mode handler's address as the DPMI vector services take it.
struct HandlerAddress {
    std::uint32_t entry_offset;
    std::uint16_t entry_selector;
};

using EntryPoint = void (*)();

// The program's code selector, and the offset under which the platform knows
// one of the program's functions as an entry point. On a 64-bit host a
// function pointer does not fit in 32 bits: entry points are registered and
// named by their offset, never by a truncated pointer.
std::uint16_t program_code_selector();
std::uint32_t program_entry_offset(EntryPoint function);

// DPMI 0204h and 0205h: 0 on success, non-zero on failure.
int dpmi_get_protected_mode_vector(std::uint8_t vector, HandlerAddress* handler);
int dpmi_set_protected_mode_vector(std::uint8_t vector, const HandlerAddress& handler);

// An IRET wrapper around the function that *handler names: 0 on success, and
// *handler then names the wrapper. Freeing takes the wrapper's address.
int iret_wrapper_allocate(HandlerAddress* handler);
int iret_wrapper_free(HandlerAddress* handler);

// Exit handlers run once each, newest first, at every normal end of the
// program: the end of its entry, an explicit exit, Ctrl-C.
int exit_handler_register(void (*handler)());

// ---- BIOS timer ------------------------------------------------------------

// The BIOS tick count: the PC's timer, 1193182 Hz divided by 65536 (about
// 18.2 ticks a second), counted since power-on in 32 bits that wrap. It is
// the count as of the processor's last wake: it moves on while the program
// waits in the keyboard operations.
std::uint32_t bios_ticks();
// The processor, halted in the keyboard operations, wakes once the count
// has reached `tick` (at once if it has). One deadline: each call replaces
// the one before, and it is given back when it comes. Without one the
// timer wakes nothing.
void timer_wake_at(std::uint32_t tick);

// ---- text console (80x25, code page 437) and keyboard ----------------------

void console_clear();                   // blank screen, cursor to column 1, row 1
void console_goto(int column, int row); // 1-based, no range check
void console_clear_eol();               // blank from the cursor to the end of its row
void console_set_cursor(int shape);     // 0 hidden, 1 block, other values underline
// The three forms of console_write: formatted text to the standard output
// stream, one byte, and a text followed by a newline.
void console_write(const char* format, ...) __attribute__((format(printf, 1, 2)));
void console_write_char(std::uint8_t byte);
void console_write_line(const char* text);

int key_available(); // non-zero while a keystroke waits; it stays queued
int key_read();      // removes one keystroke and returns its code; waits if none
