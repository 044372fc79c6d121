// The few terminfo capabilities the presenter uses beside ncurses itself.
// term.h's capability names are macros that collide with ordinary words, so
// they stay inside terminfo.cpp.
#pragma once

#include <string>

// The alternate screen would swallow what the monitor drew when it ends.
// ncurses switches to it whenever it takes the terminal (newterm, and the
// first update after endwin), and has no way to be told otherwise; these are
// the bytes that switch back (empty when the terminal has no alternate
// screen). They go out right after such an update, followed by a repaint.
// The rmcup that endwin sends again is harmless on the normal screen.
std::string terminfo_exit_alternate_screen();

// The bytes that put the cursor at `row`, `column` (0-based); empty when the
// terminal has no cursor addressing.
std::string terminfo_cursor_to(int row, int column);

// The bytes that make the cursor visible, end attributes and leave keypad
// mode: what a terminal needs when the program cannot end through endwin.
std::string terminfo_restore_sequence();
