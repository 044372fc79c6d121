// The PC's I/O port space as the bus decodes it: a port belongs to the
// device attached over it, or to nobody, and then reads 0xFF (an open ISA
// bus floats high) and takes writes without effect. Only ports below 0x400
// are decoded, the ten address lines of ISA cards; ports above read as
// nobody's. The bus only decodes: the processor's IN and OUT (platform.h)
// hold the devices and take interrupts. The decoding itself, which every IN
// and OUT goes through, is in platform/pc/private/port_bus.h.
#pragma once

#include <cstdint>

inline constexpr std::uint16_t kIsaPorts = 0x400;

class PortDevice {
  public:
    // `offset` counts from the first port of the device's range.
    virtual std::uint8_t read(std::uint16_t offset) = 0;
    virtual void write(std::uint16_t offset, std::uint8_t value) = 0;

  protected:
    ~PortDevice() = default;
};

// What answers at a port: the device and the first port of its range.
struct PortOwner {
    PortDevice* device;
    std::uint16_t first;
};

// Attaches `device` at ports first .. first + count - 1: from now on it
// answers them, in front of whatever did before. With the devices held.
void port_bus_attach(std::uint16_t first, std::uint16_t count, PortDevice* device);
// Nobody answers those ports any more.
void port_bus_detach(std::uint16_t first, std::uint16_t count);
// Power-on has attached the PC's own devices (the 8259A, the UARTs) at
// their ports: until the next attach or detach, the processor may reach
// them there ahead of the generic decode (platform/pc/private/port_bus.h).
void port_bus_built();
PortOwner port_bus_owner(std::uint16_t port);
