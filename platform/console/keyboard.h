// The BIOS keyboard buffer: a ring of key codes with a head and a tail. The
// host's keyboard (the terminal, or standard input) puts codes in; the
// key_available and key_read operations of platform.h take them out on the
// CPU thread. One producer at a time, any thread.
#pragma once

// Key codes as the BIOS gives them: ordinary keys their character code (ESC
// 27), function and cursor keys 256 plus their scan code.
inline constexpr int kKeyEscape = 27;
inline constexpr int kKeyExtended = 256;

// Adds one key code; a full buffer drops it, as the BIOS does (with a beep).
// Returns false when dropped. Async-signal-safe.
bool keyboard_push(int code);

// True while a key code waits.
bool keyboard_has_key();

// Empties the buffer.
void keyboard_reset();
