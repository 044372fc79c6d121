// The parts of the PC that several host threads meet at: the processor's
// idle wait, the break (Ctrl-C and the signals that end the program like
// it), and the run-time library's exit-handler list.
#pragma once

#include <chrono>

// Something the program may want to look at has happened: an interrupt was
// delivered, a key was pressed, a signal arrived. Async-signal-safe.
void machine_post_event();

// The CPU thread's idle: returns at once when an event was posted since the
// previous call, otherwise waits for the next one, at most `bound`. A DPMI
// host does the same for a program that polls the keyboard.
void machine_idle(std::chrono::milliseconds bound);

// A device that keeps time, for the CPU thread's idle wait: delivers what
// has come due (at most one interrupt's worth) and returns when it next has
// something due, or time_point::max(). Called on the CPU thread only; null
// for none.
using IdleDevice = std::chrono::steady_clock::time_point (*)();
void machine_set_idle_device(IdleDevice device);

// True while the CPU thread comes to its idle wait regularly, so that an
// idle device is served from there.
bool machine_cpu_idles();

// For a device about to interrupt again: if the CPU thread still sleeps
// through an event posted for the last interrupt, waits (at most `bound`)
// until it has woken. On the PC the processor runs between two interrupts
// of a serial line without fail; a host thread that is slow to be scheduled
// must not see the second before it has run after the first.
void machine_wait_for_cpu(std::chrono::nanoseconds bound);

// Asks the CPU thread to end the program with `status` at its next console
// or keyboard operation, as DOS checks for Ctrl-C at its console calls.
// Async-signal-safe.
void machine_request_break(int status);

// The host's way out: runs the exit handlers, stops its threads, restores
// the terminal and ends the process. Called on the CPU thread.
using BreakHandler = void (*)(int status);
void machine_set_break_handler(BreakHandler handler);

// Called by the console and keyboard operations, on the CPU thread: takes a
// pending break, if any, through the break handler (which does not return).
void machine_check_break();

// True once a break has been requested (for threads that must not wait on).
bool machine_break_pending();

// Runs each registered exit handler once, newest first. Later calls find the
// list empty.
void machine_run_exit_handlers();
