// Test access to the PC: a fresh machine, failures of the DPMI services on
// demand, and a trace of the port accesses and services the program used.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

// Every device, vector and wrapper as after power-on, the controller's mask
// `pic_mask` (0xB8, as a PC BIOS leaves it: timer, keyboard, cascade and
// floppy open). The exit-handler list is emptied without running it; the
// trace is cleared and stopped; no failures are armed; UART back-ends stay.
void pc_reset(std::uint8_t pic_mask = 0xB8);

enum class PcService { get_vector, wrapper_allocate, set_vector };
// The next call of `service` fails (non-zero result, nothing changed).
void pc_fail_next(PcService service);

// Records every port access and service call from now on, one line each:
// "in 3FB 83", "out 21 A8", "get_vector 0C", "set_vector 0C 00A7:00001000",
// "wrapper_allocate 00A7:00001000", "wrapper_free 00A7:00F00000", with
// " failed" appended to a failed service. It holds 4096 lines; past that
// the newest replaces the last.
void pc_trace_start();
void pc_trace_stop();
std::vector<std::string> pc_trace_take(); // the lines so far; the trace goes on, emptied

// Interrupts that found no handler able to take them (a freed wrapper, a
// function installed without one); they stay in service at the controller.
int pc_stray_interrupts();

int pc_exit_handler_count();
void pc_forget_exit_handlers(); // empties the list without running it

// Records a trace line if the trace runs (used by the PC's parts).
void pc_trace(const char* format, ...) __attribute__((format(printf, 1, 2)));
bool pc_tracing();
