// The UARTs as the processor meets them, for the PC's own devices and
// processor alone. With the devices held.
//
// Their time: at a port access while some UART has something in flight that
// runs on its time, the processor brings the UARTs to the PC's clock first,
// so that the access happens at the time it happens and a program that polls
// a register (a transmitter's THRE) sees time pass. Otherwise the check is
// all a port access pays.
//
// What every received character goes through: its arrival into RBR, the
// reads of IIR and RBR a receive handler makes for it, and the
// recomputation of the interrupt that each change ends with. They are here
// for the compiler to fold into the callers' own code, and the processor
// reaches the two registers ahead of the bus's generic decode while the bus
// is as power-on built it (uart_answering). What else the UART does is in
// uart.cpp, which uses the same functions.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "platform/pc/com_ports.h"
#include "platform/pc/pc_clock.h"
#include "platform/pc/port_bus.h"
#include "platform/pc/private/pic.h"
#include "platform/pc/private/port_bus.h"
#include "platform/pc/uart.h"

// True while some UART holds characters in its FIFO or has a byte in its
// transmitter.
extern bool uart_in_flight;

// Every UART brought to `now`.
void uart_advance_all(PcTime now);

inline constexpr std::uint8_t kUartLcrDlab = 0x80;
inline constexpr std::uint8_t kUartIirNone = 0x01;
inline constexpr std::uint8_t kUartFcrEnable = 0x01;

// The causes of an interrupt, one bit each, at the positions of the IER
// bits that enable them; the time-out, which IER's received-data bit
// enables too, above them. All but received data are latched in
// Uart::latched.
inline constexpr unsigned kUartCauseData = 0x01;
inline constexpr unsigned kUartCauseThre = kUartLatchedThre;
inline constexpr unsigned kUartCauseLineStatus = kUartLatchedLineStatus;
inline constexpr unsigned kUartCauseModem = kUartLatchedModem;
inline constexpr unsigned kUartCauseTimeout = kUartLatchedTimeout;

// IIR's low nibble for each set of enabled causes: the one of highest
// priority, in the 16550's order.
inline constexpr std::array<std::uint8_t, 32> kUartIdentification = [] {
    std::array<std::uint8_t, 32> ids{};
    for (unsigned c = 0; c < ids.size(); ++c) {
        ids[c] = (c & kUartCauseLineStatus) != 0 ? 0x06 // receiver line status, the highest
                 : (c & kUartCauseData) != 0     ? 0x04 // received data available
                 : (c & kUartCauseTimeout) != 0  ? 0x0C // character time-out
                 : (c & kUartCauseThre) != 0     ? 0x02 // transmitter holding register empty
                 : (c & kUartCauseModem) != 0    ? 0x00 // modem status, the lowest
                                                 : kUartIirNone;
    }
    return ids;
}();

[[gnu::always_inline]] inline bool uart_fifo_mode(const Uart& u) {
    return (u.fcr & kUartFcrEnable) != 0;
}

// The one place that decides the interrupt identification and the IRQ line,
// called after every register access that changes a cause, every arrival and
// every step of the UART's time. Received data is available at the trigger
// level (1 with the FIFOs off); the other causes are latched where they
// arise. The 8259A hears edges only.
[[gnu::always_inline]] inline void uart_update_interrupt(Uart& u) {
    const unsigned active =
        ((u.fifo_count >= u.trigger ? kUartCauseData : 0u) | u.latched) & u.enabled;
    u.iir = static_cast<std::uint8_t>(kUartIdentification[active] | u.iir_fifo_bits);
    const bool level = active != 0 && u.irq_connected;
    if (level != u.irq_out) {
        u.irq_out = level;
        pic_drive(u.irq, u.driver_bit, u.irq_bit, level);
    }
}

// Error bits into LSR, and with them the line-status cause, which stays
// until LSR is read. Every error a character brings goes in this way.
[[gnu::always_inline]] inline void uart_add_line_errors(Uart& u, std::uint8_t errors) {
    u.lsr = static_cast<std::uint8_t>(u.lsr | errors);
    u.latched = static_cast<std::uint8_t>(u.latched | kUartLatchedLineStatus);
}

// With the FIFOs off: a character into RBR.
[[gnu::always_inline]] inline void uart_receive_into_rbr(Uart& u, std::uint8_t byte) {
    if (u.fifo_count != 0) {
        uart_add_line_errors(u, kLsrOverrun); // the unread character is overwritten
    }
    u.rbr = byte;
    u.fifo_count = 1;
    u.lsr |= kLsrDataReady;
    uart_update_interrupt(u);
}

// A read of IIR. Taking the THRE identification clears it; any other
// identification changes nothing by its reading.
[[gnu::always_inline]] inline std::uint8_t uart_take_identification(Uart& u) {
    const std::uint8_t value = u.iir;
    if ((value & 0x0F) == 0x02) {
        u.latched = static_cast<std::uint8_t>(u.latched & ~kUartLatchedThre);
        uart_update_interrupt(u);
    }
    return value;
}

// A read of RBR with the FIFOs off: the character is taken, and with it the
// received-data cause; with nothing new RBR reads what it last held.
[[gnu::always_inline]] inline std::uint8_t uart_take_rbr(Uart& u) {
    if (u.fifo_count != 0) {
        u.fifo_count = 0;
        u.lsr &= static_cast<std::uint8_t>(~kLsrDataReady);
        uart_update_interrupt(u);
    }
    return u.rbr;
}

// Each COM port's registers, counted from 0.
extern const std::array<Uart*, kComPortCount> uart_registers_of;

// A UART's eight registers start at a multiple of eight.
static_assert(std::all_of(kComPorts.begin(), kComPorts.end(),
                          [](const ComPort& port) { return port.base % 8 == 0; }));

// For each block of eight ports, the registers of the UART there; null for
// none.
extern const std::array<Uart*, kIsaPorts / 8> uart_at_block;

// The UART whose register `port` is, while the bus is as power-on built it;
// null for any other port, and for every port once the bus has changed (a
// test's recorder in front of a UART): the generic decode then answers.
[[gnu::always_inline]] inline Uart* uart_answering(std::uint16_t port) {
    if (!port_bus_as_built || port >= kIsaPorts) {
        return nullptr;
    }
    return uart_at_block[port / 8];
}

// COM port `com`'s registers.
[[gnu::always_inline]] inline Uart& uart_registers(int com) {
    return *uart_registers_of[static_cast<std::size_t>(com - 1)];
}

// An arrival at `now` with the FIFOs on, or with something of the UART's own
// due by then: brought to that time first.
void uart_receive_with_time(int com, std::uint8_t byte, PcTime now);

// A character has come in off the line at `now` (the UART brought to that
// time first): into RBR (or the FIFO, which arms the time-out), overrun if
// the last was not read, and the interrupt raised if enabled. The caller
// lets the processor take it (cpu_take_interrupts). The arrival's time
// matters to the FIFO's time-out and to what of the UART's own has come due
// by then; a plain arrival into RBR has no use for it.
[[gnu::always_inline]] inline void uart_receive(int com, std::uint8_t byte, PcTime now) {
    Uart& u = uart_registers(com);
    if (uart_fifo_mode(u) || u.deadline <= now) [[unlikely]] {
        uart_receive_with_time(com, byte, now);
        return;
    }
    uart_receive_into_rbr(u, byte);
}
