// The signals that end the program (Ctrl-C's SIGINT, SIGTERM, SIGHUP,
// SIGQUIT) are taken by one thread of their own, which asks the CPU thread
// for a break; SIGWINCH and SIGTSTP go to the terminal thread.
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
