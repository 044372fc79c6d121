// The host's start and its one way out, for main() and for test programs
// that drive the console without the monitor.
#pragma once

// On the CPU thread, before any other thread exists: blocks the signals,
// starts the terminal and the signal thread, installs the break handler.
void host_start();

// Run on the way out after the exit handlers (the line thread's stop).
void host_set_line_stop(void (*stop)());

// The common way out: the exit handlers, the line thread's stop, the last
// picture of video memory on the terminal, the terminal put back, the notes
// on standard error, then the end with `status`.
[[noreturn]] void host_exit(int status);

// True once the way out has begun.
bool host_way_out_started();
