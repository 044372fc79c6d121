// The signals that end the program (Ctrl-C's SIGINT, SIGTERM, SIGHUP,
// SIGQUIT) are taken by one thread of their own, which asks the CPU thread
// for a break; SIGWINCH goes to the terminal thread. Ctrl-Z's SIGTSTP is
// taken and ignored: the program, like the PC it was written for, cannot be
// suspended (a shell taking the terminal back in the middle would race the
// program's own modes).
#pragma once

// Blocks those signals in the calling thread, and so in every thread it
// creates after; ignores SIGPIPE. First thing in main().
void signals_block();

// Starts the signal thread.
void signals_start();

// The CPU thread has been asked to end by other means (a failure on another
// thread): if the way out has not begun within a few seconds, the terminal
// is put back and the process ends with status 255.
void signals_arm_watchdog();
