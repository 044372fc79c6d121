#include "platform/pc/port_bus.h"

#include "platform/pc/private/port_bus.h"

namespace {

// An open ISA bus floats high.
class Nobody final : public PortDevice {
  public:
    std::uint8_t read(std::uint16_t) override { return 0xFF; }
    void write(std::uint16_t, std::uint8_t) override {}
};

constinit Nobody nobody;

constexpr std::array<PortOwner, kIsaPorts> unattached() {
    std::array<PortOwner, kIsaPorts> owners{};
    owners.fill({&nobody, 0});
    return owners;
}

} // namespace

constinit std::array<PortOwner, kIsaPorts> port_bus_owners = unattached();
constinit bool port_bus_as_built = false;

void port_bus_attach(std::uint16_t first, std::uint16_t count, PortDevice* device) {
    port_bus_as_built = false;
    if (device == nullptr) {
        device = &nobody;
    }
    for (unsigned port = first; port < first + count && port < kIsaPorts; ++port) {
        port_bus_owners[port] = {device, first};
    }
}

void port_bus_detach(std::uint16_t first, std::uint16_t count) {
    port_bus_attach(first, count, nullptr);
}

void port_bus_built() {
    port_bus_as_built = true;
}

PortOwner port_bus_owner(std::uint16_t port) {
    if (port >= kIsaPorts || port_bus_owners[port].device == &nobody) {
        return {nullptr, 0};
    }
    return port_bus_owners[port];
}
