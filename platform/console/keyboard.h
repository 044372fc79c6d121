// The BIOS keyboard buffer: a ring with a head and a tail. The terminal
// thread (or standard input) puts key codes in; key_available and key_read
// of platform.h take them out on the CPU thread.
#pragma once

// Key codes as the BIOS gives them: ordinary keys their character code (ESC
// 27), function and cursor keys 256 plus their scan code.
inline constexpr int kKeyEscape = 27;
inline constexpr int kKeyExtended = 256;

// Adds one key code; a full buffer drops it, as the BIOS does (with a beep).
// Returns false when dropped.
bool keyboard_push(int code);

// Empties the buffer (tests).
void keyboard_reset();

// The program's first look at the keyboard ends its start-up. The terminal
// draws nothing before it, so that a start that fails leaves the terminal as
// it was. `hook` runs once, on the CPU thread, at the first key_available or
// key_read (async-signal-safe work only: it must not block).
void keyboard_on_first_poll(void (*hook)());
bool keyboard_polled();
