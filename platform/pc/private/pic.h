// The 8259A's request lines and its acknowledge, for the PC's devices and
// processor alone: every interrupt goes through these, so they are here for
// the compiler to fold into the callers' own code. What else changes the
// chip is in pic.cpp. All with the devices held.
#pragma once

#include <bit>
#include <cstdint>

#include "platform/pc/pic.h"

extern constinit Pic pic_chip;
extern PicOutput pic_output;

// The unmasked requests the controller may present: in fully nested mode
// only those of higher priority (a lower number) than the highest in
// service. (isr & -isr) - 1 is every line above the lowest set bit of ISR,
// and every line when none is in service.
[[gnu::always_inline]] inline unsigned pic_presentable() {
    const unsigned isr = pic_chip.isr;
    return static_cast<unsigned>(pic_chip.irr & ~pic_chip.imr) & ((isr & (0u - isr)) - 1u) & 0xFFu;
}

// The one place that decides the INT line, called after every change; the
// processor hears changes only.
[[gnu::always_inline]] inline void pic_update_output() {
    const bool level = pic_presentable() != 0;
    if (level != pic_chip.int_out) {
        pic_chip.int_out = level;
        pic_output(level);
    }
}

// The device whose bit among the drivers of request line `irq` is `mine`
// drives the line to `level`; `line` is the line's bit. The output depends
// on the requests, the mask and what is in service: only a changed request
// can change it here. The UARTs keep both bits.
[[gnu::always_inline]] inline void pic_drive(int irq, std::uint8_t mine, std::uint8_t line,
                                             bool level) {
    std::uint8_t& drivers = pic_chip.drivers[irq];
    if (level) {
        if (drivers == 0) {
            pic_chip.irr = static_cast<std::uint8_t>(pic_chip.irr | line); // a rising edge
            drivers = mine;
            pic_update_output();
            return;
        }
        drivers = static_cast<std::uint8_t>(drivers | mine);
        return;
    }
    drivers = static_cast<std::uint8_t>(drivers & ~mine);
    if (drivers == 0 && (pic_chip.irr & line) != 0) {
        // A request withdrawn before it was acknowledged is dropped. The chip
        // would answer an acknowledge cycle already under way with a spurious
        // IRQ 7; here acknowledge and request are never in flight together.
        pic_chip.irr = static_cast<std::uint8_t>(pic_chip.irr & ~line);
        pic_update_output();
    }
}

// Device `device` (0 to 7) drives request line `irq` to `level`.
inline void pic_drive(int irq, int device, bool level) {
    pic_drive(irq, static_cast<std::uint8_t>(1u << device), static_cast<std::uint8_t>(1u << irq),
              level);
}

// INTA: the request the controller presents, the requested line of highest
// priority, goes in service; its IRQ, or -1.
[[gnu::always_inline]] inline int pic_acknowledge() {
    const unsigned requests = pic_presentable();
    if (requests == 0) {
        return -1;
    }
    const int irq = std::countr_zero(requests);
    const auto line = static_cast<std::uint8_t>(1u << irq);
    pic_chip.irr = static_cast<std::uint8_t>(pic_chip.irr & ~line);
    pic_chip.isr = static_cast<std::uint8_t>(pic_chip.isr | line);
    // The line taken was the presented request of highest priority, and it
    // is now the highest in service: nothing above it is requested, so the
    // output goes low without working it out again.
    pic_chip.int_out = false;
    pic_output(false);
    return irq;
}

// A non-specific EOI, the command every handler ends with: the in-service
// IRQ of highest priority (the lowest bit set) ends, which may present a
// request that waited behind it.
[[gnu::always_inline]] inline void pic_end_of_interrupt() {
    pic_chip.isr = static_cast<std::uint8_t>(pic_chip.isr & (pic_chip.isr - 1));
    pic_update_output();
}
