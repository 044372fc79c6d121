// The master 8259A interrupt controller at ports 0x20 and 0x21, as the
// BIOS leaves it on a PC: edge triggered, fully nested, IRQ n on vector 8 + n
// (the DPMI host's mapping for protected mode). Like the UART, it recomputes
// its output after every change and drives the processor's interrupt line
// with it; nobody looks into it to find out.
#pragma once

#include <bit>
#include <cstdint>

#include "platform/pc/cpu.h"

class PortDevice;

inline constexpr std::uint16_t kPicCommandPort = 0x20;
inline constexpr std::uint16_t kPicMaskPort = 0x21;
inline constexpr std::uint8_t kPicVectorBase = 8;

struct Pic {
    std::uint8_t irr; // requests latched on a rising edge, not yet acknowledged
    std::uint8_t isr; // acknowledged and not yet ended by an EOI
    std::uint8_t imr; // a set bit n masks IRQ n
    // The level of each request line as an OR of the devices driving it, one
    // bit per device, so that two UARTs on one IRQ do not hide each other's edges.
    std::uint8_t drivers[8];
    bool read_isr;        // OCW3 chose the in-service register for reads of port 0x20
    std::uint8_t init_ic; // ICW1 while an initialisation sequence runs
    int init_step; // the next initialisation word expected at port 0x21 (2 to 4), 0 when none
    bool int_out;  // the INT line to the processor
};

PortDevice& pic_ports();

// The chip. Every interrupt goes through the three functions below, so they
// are here for the compiler to fold into the devices' and the processor's
// own code; what else changes the chip is in pic.cpp. All with the devices
// held.
extern constinit Pic pic_chip;

void pic_reset(std::uint8_t mask);
inline const Pic& pic_state() {
    return pic_chip;
}

// The unmasked requests the controller may present: in fully nested mode
// only those of higher priority (a lower number) than the highest in
// service. (isr & -isr) - 1 is every line above the lowest set bit of ISR,
// and every line when none is in service.
inline unsigned pic_presentable() {
    const unsigned isr = pic_chip.isr;
    return static_cast<unsigned>(pic_chip.irr & ~pic_chip.imr) & ((isr & (0u - isr)) - 1u) & 0xFFu;
}

// The one place that decides the INT line, called after every change.
inline void pic_update_output() {
    const bool level = pic_presentable() != 0;
    pic_chip.int_out = level;
    cpu_interrupt_line(level);
}

// Device `device` (0 to 7) drives request line `irq` to `level`. The output
// depends on the requests, the mask and what is in service: only a changed
// request can change it here.
inline void pic_drive(int irq, int device, bool level) {
    std::uint8_t& drivers = pic_chip.drivers[irq];
    const bool was_high = drivers != 0;
    const auto mine = static_cast<std::uint8_t>(1u << device);
    drivers = static_cast<std::uint8_t>(level ? drivers | mine : drivers & ~mine);
    const auto line = static_cast<std::uint8_t>(1u << irq);
    const std::uint8_t irr = pic_chip.irr;
    if (drivers == 0) {
        // A request withdrawn before it was acknowledged is dropped. The chip
        // would answer an acknowledge cycle already under way with a spurious
        // IRQ 7; here acknowledge and request are never in flight together.
        pic_chip.irr = static_cast<std::uint8_t>(irr & ~line);
    } else if (!was_high) {
        pic_chip.irr = static_cast<std::uint8_t>(irr | line); // a rising edge
    }
    if (pic_chip.irr != irr) {
        pic_update_output();
    }
}

// INTA: the request the controller presents, the requested line of highest
// priority, goes in service; its IRQ, or -1.
inline int pic_acknowledge() {
    const unsigned requests = pic_presentable();
    if (requests == 0) {
        return -1;
    }
    const int irq = std::countr_zero(requests);
    const auto line = static_cast<std::uint8_t>(1u << irq);
    pic_chip.irr = static_cast<std::uint8_t>(pic_chip.irr & ~line);
    pic_chip.isr = static_cast<std::uint8_t>(pic_chip.isr | line);
    pic_update_output();
    return irq;
}
