// The PC's I/O port bus: devices attached at port ranges, reached through
// port_in and port_out. One lock makes every access indivisible with respect
// to the line thread, which changes the UARTs when characters arrive.
#pragma once

#include <cstdint>
#include <mutex>

class PortDevice {
  public:
    virtual ~PortDevice() = default;
    // Called with the bus lock held; `offset` counts from the first port of
    // the device's range.
    virtual std::uint8_t read(std::uint16_t offset) = 0;
    virtual void write(std::uint16_t offset, std::uint8_t value) = 0;
    // Called after every access to the device, on the same thread, once the
    // bus lock is released: for effects that may take long or call back into
    // the bus (opening a UART's source, which may end the program).
    virtual void after_access() {}
};

// The PC's own devices (the 8259A and the four UARTs) are on the bus from
// the start. Attaches `device` at ports first .. first + count - 1; a later
// attachment covering the same ports takes precedence (a test's scripted
// device over a UART).
void port_bus_attach(std::uint16_t first, std::uint16_t count, PortDevice* device);
void port_bus_detach(PortDevice* device);
// Back to the PC's own devices alone, with the bus lock held.
void port_bus_reset();

// The lock that each port access holds; the line thread takes it to change a
// device's state from outside (a character arriving).
std::mutex& port_bus_mutex();

// True on a thread that is running an interrupt handler.
bool cpu_in_interrupt();
