// The processor's side of interrupts: the interrupt flag, the protected-mode
// vector table of the DPMI host, IRET wrappers, the program's entry points,
// and the dispatch that takes one interrupt at a time.
#pragma once

#include <cstdint>

// Takes every interrupt that the controller presents while the interrupt
// flag is set, one at a time, each through its vector. Called after any
// change that may let one through; returns at once if another thread is
// dispatching (that thread then takes it) or when called from a handler
// (the next is taken after the handler's wrapper returned).
void pc_deliver_interrupts();

// The vectors' defaults and no wrappers; the interrupt flag set.
void interrupts_reset();
