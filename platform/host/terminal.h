// The terminal thread: shows video memory on the controlling terminal
// through ncurses and turns keystrokes into BIOS key codes. Without a
// terminal the program runs headless, its keys from standard input when that
// is a pipe. Nothing is drawn before the program first looks at the
// keyboard, so that a start that fails leaves the terminal as it was.
#pragma once

// Once, on the CPU thread, after signals_block.
void terminal_start();

// The way out, on the CPU thread: with `final_mirror`, video memory is shown
// once more (drawn now if it never was); then the terminal's modes are put
// back, the cursor made visible and placed where video memory's cursor is,
// and the terminal's threads end.
void terminal_stop(bool final_mirror);

// From the signal thread.
void terminal_resized();

// For a way out that cannot wait for the terminal thread: the modes back and
// the cursor visible, without ncurses. From the signal thread.
void terminal_emergency_restore();

// True once anything has been drawn on the terminal.
bool terminal_drawn();
