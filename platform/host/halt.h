// The processor's halt on Linux. When the program polls the keyboard with
// nothing to do, the CPU thread first brings the world up to date with the
// program (the sources get the settings it programmed, redirected output is
// written), then serves the lines: it hands over one character that has
// come due, or reads what the sources have; when nothing more is due, the
// terminal gets the screen if it changed (one frame for the whole wake), and
// the thread waits, in one poll, for the next character's time, a source, a
// key, a wake or the tick the program asked the timer for. Every reading of
// the clock moves the PC's timer on. A line that is silent and a user who
// types nothing cost no wake at all, unless the program waits for a tick.
#pragma once

// Registers the halt and the wake with the machine, and gives the PC's timer
// its first reading. Once, on the CPU thread.
void halt_start();
