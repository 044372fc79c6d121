#include "platform/pc/pc.h"

#include "platform/pc/bios_timer.h"
#include "platform/pc/cpu.h"
#include "platform/pc/devices_lock.h"
#include "platform/pc/dpmi.h"
#include "platform/pc/machine.h"
#include "platform/pc/pic.h"
#include "platform/pc/port_bus.h"
#include "platform/pc/private/devices_lock.h"
#include "platform/pc/private/uart.h"
#include "platform/pc/uart.h"

void pc_power_on(std::uint8_t pic_mask) {
    const DevicesHeld held;
    port_bus_detach(0, kIsaPorts);
    port_bus_attach(kPicCommandPort, 2, &pic_ports());
    for (int com = 1; com <= kComPortCount; ++com) {
        port_bus_attach(kComPorts[static_cast<std::size_t>(com - 1)].base, 8, &uart_ports(com));
    }
    port_bus_built();
    // The 8259A's INT output drives the processor's interrupt pin.
    pic_connect_output(cpu_interrupt_line);
    cpu_reset();
    uart_reset_all();
    pic_reset(pic_mask);
    dpmi_reset();
    bios_timer_reset();
    machine_reset();
}

namespace {

[[gnu::noinline]] void receive_from_outside(int com, std::uint8_t byte, PcTime now) {
    const DevicesHeld held;
    pc_receive_character(com, byte, now);
}

} // namespace

void pc_receive_character(int com, std::uint8_t byte, PcTime now) {
    if (!devices_held_here()) {
        receive_from_outside(com, byte, now);
        return;
    }
    uart_receive(com, byte, now);
    cpu_take_interrupts();
}

void pc_receive_character(int com, std::uint8_t byte) {
    pc_receive_character(com, byte, pc_clock_now());
}

void pc_advance_uart(int com, PcTime now) {
    const DevicesHeld held;
    uart_advance(com, now);
    cpu_take_interrupts();
}

void pc_set_modem_inputs(int com, std::uint8_t inputs) {
    const DevicesHeld held;
    uart_set_modem_inputs(com, inputs);
    cpu_take_interrupts();
}

void pc_receive_break(int com, PcTime now) {
    const DevicesHeld held;
    uart_receive_break(com, now);
    cpu_take_interrupts();
}

void pc_receive_break(int com) {
    pc_receive_break(com, pc_clock_now());
}
