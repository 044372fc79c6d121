// The processor: IN and OUT (port_in and port_out of platform.h) through the
// bus, the interrupt flag (CLI and STI), the interrupt line that the 8259A
// drives, and the taking of interrupts at instruction boundaries: after an
// OUT, after an STI, and after a device changed from outside (a character
// arriving). Interrupts are taken one at a time, each through its vector:
// the next only once the handler's wrapper has returned.
#pragma once

// The 8259A's INT output, as the processor's INTR pin sees it. With the
// devices held.
extern bool cpu_interrupt_request;
inline void cpu_interrupt_line(bool level) {
    cpu_interrupt_request = level;
}

// Takes every interrupt the 8259A presents while the interrupt flag is set.
// With the devices held. Returns at once inside a handler: the loop that
// runs the handler takes the next one after the wrapper has returned.
void cpu_take_interrupts();

bool cpu_in_interrupt();
bool cpu_interrupt_flag();

// Interrupts that found no handler able to take them (a freed wrapper, a
// function installed without one); they stay in service at the 8259A.
int cpu_stray_interrupts();
void cpu_count_stray_interrupt();

// The interrupt flag set, the line low, no handler running, no strays.
void cpu_reset();
