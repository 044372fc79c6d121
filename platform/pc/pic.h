// The master 8259A interrupt controller at ports 0x20 and 0x21, as the
// BIOS leaves it on a PC: edge triggered, fully nested, IRQ n on vector 8 + n
// (the DPMI host's mapping for protected mode).
#pragma once

#include <cstdint>

constexpr std::uint16_t kPicCommandPort = 0x20;
constexpr std::uint16_t kPicMaskPort = 0x21;
constexpr std::uint8_t kPicVectorBase = 8;

struct Pic {
    std::uint8_t irr{}; // requests latched on a rising edge, not yet acknowledged
    std::uint8_t isr{}; // acknowledged and not yet ended by an EOI
    std::uint8_t imr{}; // a set bit n masks IRQ n
    // The level of each request line as an OR of the devices driving it, one
    // bit per device, so that two UARTs on one IRQ do not hide each other's edges.
    std::uint8_t drivers[8]{};
    bool read_isr{};        // OCW3 chose the in-service register for reads of port 0x20
    std::uint8_t init_ic{}; // ICW1 while an initialisation sequence runs, else 0
    int init_step{}; // the next initialisation word expected at port 0x21 (2 to 4), 0 when none
};

class PortDevice;
PortDevice& pic_device();

// All with the bus lock held.
void pic_reset(std::uint8_t mask);
const Pic& pic_state();
// Device `device` (0 to 7) drives request line `irq` to `level`.
void pic_drive(int irq, int device, bool level);
// The IRQ the controller would present to the processor now, or -1.
int pic_pending();
// INTA: the presented IRQ goes in service; its number, or -1 if none.
int pic_acknowledge();
