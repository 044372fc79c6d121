// The bus's decoding of an access, for the processor alone (and the tests of
// the devices, which reach a device without the processor): every IN and
// OUT goes through it, so it is here for the compiler to fold into the
// processor's own code. With the devices held.
#pragma once

#include <array>
#include <cstdint>

#include "platform/pc/port_bus.h"

// Who answers each port; only the bus's own functions change it. A port
// nobody has attached answers through a device of the bus's own, which
// reads 0xFF and takes writes without effect.
extern std::array<PortOwner, kIsaPorts> port_bus_owners;

// From port_bus_built() until the next attach or detach: the 8259A and each
// UART answer at their own ports, as power-on attached them, and no device
// (a test's recorder) stands in front of them.
extern bool port_bus_as_built;

inline std::uint8_t port_bus_read(std::uint16_t port) {
    if (port >= kIsaPorts) {
        return 0xFF;
    }
    const PortOwner& owner = port_bus_owners[port];
    return owner.device->read(static_cast<std::uint16_t>(port - owner.first));
}

inline void port_bus_write(std::uint16_t port, std::uint8_t value) {
    if (port >= kIsaPorts) {
        return;
    }
    const PortOwner& owner = port_bus_owners[port];
    owner.device->write(static_cast<std::uint16_t>(port - owner.first), value);
}
