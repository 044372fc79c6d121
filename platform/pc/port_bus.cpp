#include "platform/pc/port_bus.h"

#include <array>

namespace {

std::array<PortOwner, kIsaPorts> owners{};

} // namespace

void port_bus_attach(std::uint16_t first, std::uint16_t count, PortDevice* device) {
    for (unsigned port = first; port < first + count && port < kIsaPorts; ++port) {
        owners[port] = {device, first};
    }
}

void port_bus_detach(std::uint16_t first, std::uint16_t count) {
    port_bus_attach(first, count, nullptr);
}

PortOwner port_bus_owner(std::uint16_t port) {
    return port < kIsaPorts ? owners[port] : PortOwner{nullptr, 0};
}

std::uint8_t port_bus_read(std::uint16_t port) {
    if (port >= kIsaPorts || owners[port].device == nullptr) {
        return 0xFF;
    }
    const PortOwner& owner = owners[port];
    return owner.device->read(static_cast<std::uint16_t>(port - owner.first));
}

void port_bus_write(std::uint16_t port, std::uint8_t value) {
    if (port >= kIsaPorts || owners[port].device == nullptr) {
        return;
    }
    const PortOwner& owner = owners[port];
    owner.device->write(static_cast<std::uint16_t>(port - owner.first), value);
}
