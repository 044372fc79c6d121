#include "platform/pc/cpu.h"

#include "platform/pc/devices_lock.h"
#include "platform/pc/pc_clock.h"
#include "platform/pc/pic.h"
#include "platform/pc/private/devices_lock.h"
#include "platform/pc/private/dpmi.h"
#include "platform/pc/private/pic.h"
#include "platform/pc/private/port_bus.h"
#include "platform/pc/private/uart.h"
#include "platform/platform.h"

namespace {

// All with the devices held.
bool interrupt_request = false; // the INTR pin, as the 8259A drives it
bool interrupt_flag = true;     // the program's own flag, outside handlers
int stray_count = 0;
// A handler runs on this thread, the one that holds the devices and took
// the interrupt: its CLI and STI change only the flag inside the interrupt,
// which the wrapper's IRET replaces with the program's own. Any other
// thread finds it false without looking at what the holder does.
thread_local constinit bool in_handler = false;

// What a vector that led to no handler of the program's leaves to the
// processor.
[[gnu::noinline]] void entered_elsewhere(VectorTarget target) {
    if (target == VectorTarget::host_default) {
        // The host's default for a hardware interrupt acknowledges it and
        // nothing else.
        port_bus_write(kPicCommandPort, 0x20);
    } else {
        // On the PC this crashes. Here the interrupt stays in service,
        // blocking its IRQ.
        ++stray_count;
    }
}

// An interrupt taken through `vector` (8 + irq).
void enter(int vector) {
    if (const VectorTarget target = dpmi_enter_vector(vector); target != VectorTarget::program)
        [[unlikely]] {
        entered_elsewhere(target);
    }
}

} // namespace

void cpu_interrupt_line(bool level) {
    interrupt_request = level;
}

void cpu_take_interrupts() {
    if (in_handler || !interrupt_flag) {
        return;
    }
    while (interrupt_request) {
        const int irq = pic_acknowledge();
        if (irq < 0) {
            return;
        }
        in_handler = true;
        enter(kPicVectorBase + irq);
        in_handler = false;
    }
}

bool cpu_in_interrupt() {
    return in_handler;
}

bool cpu_interrupt_flag() {
    return interrupt_flag;
}

int cpu_stray_interrupts() {
    return stray_count;
}

void cpu_reset() {
    interrupt_flag = true;
    interrupt_request = false;
    in_handler = false;
    stray_count = 0;
}

// The processor's thread holds the devices while it runs; any other thread
// takes them for the one instruction, out of the processor's way.

namespace {

// A read of a port happens at the PC's time. The clock is read only while a
// UART has something in flight on its time (characters in its FIFO, a byte
// to send): a program that polls a register then sees time pass, and
// otherwise the read pays for one test. A write happens at the UART's time
// as last brought up; what it starts runs from the next step of time.
[[gnu::noinline]] std::uint8_t port_in_at_the_pcs_time(std::uint16_t port) {
    uart_advance_all(pc_clock_now());
    return port_bus_read(port);
}

[[gnu::noinline]] std::uint8_t port_in_from_outside(std::uint16_t port) {
    const DevicesHeld held;
    return port_in(port);
}

[[gnu::noinline]] void port_out_from_outside(std::uint16_t port, std::uint8_t value) {
    const DevicesHeld held;
    port_out(port, value);
}

// The non-specific EOI at the 8259A's command port, while the bus is as
// power-on built it: every handler ends with it.
[[gnu::always_inline]] inline bool end_of_interrupt(std::uint16_t port, std::uint8_t value) {
    return port == kPicCommandPort && value == 0x20 && port_bus_as_built;
}

} // namespace

std::uint8_t port_in(std::uint16_t port) {
    if (!devices_held_here()) {
        return port_in_from_outside(port);
    }
    if (uart_in_flight) [[unlikely]] {
        return port_in_at_the_pcs_time(port);
    }
    // The registers a receive handler reads for every character, IIR and
    // RBR (with DLAB clear and the FIFOs off), ahead of the generic decode.
    if (Uart* u = uart_answering(port)) {
        if (port % 8 == 2) {
            return uart_take_identification(*u);
        }
        if (port % 8 == 0 && (u->lcr & kUartLcrDlab) == 0 && !uart_fifo_mode(*u)) {
            return uart_take_rbr(*u);
        }
    }
    return port_bus_read(port);
}

void port_out(std::uint16_t port, std::uint8_t value) {
    if (!devices_held_here()) {
        port_out_from_outside(port, value);
        return;
    }
    if (end_of_interrupt(port, value)) {
        pic_end_of_interrupt();
    } else {
        port_bus_write(port, value);
    }
    // An unmasked IRQ, an EOI or a newly enabled UART interrupt is taken
    // right after this OUT, as the processor would take it.
    if (interrupt_request) {
        cpu_take_interrupts();
    }
}

void cpu_disable_interrupts() {
    // Inside a handler the flag is clear already.
    if (in_handler) {
        return;
    }
    const DevicesHeld held;
    interrupt_flag = false;
}

void cpu_enable_interrupts() {
    // Inside a handler STI opens the window before the wrapper's IRET. An
    // interrupt raised in it stays requested at the 8259A and is taken once
    // the wrapper has returned, so it is never entered and dismissed
    // half-way.
    if (in_handler) {
        return;
    }
    const DevicesHeld held;
    interrupt_flag = true;
    cpu_take_interrupts();
}
