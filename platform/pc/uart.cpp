#include "platform/pc/uart.h"

#include <algorithm>
#include <utility>

#include "platform/pc/port_bus.h"
#include "platform/pc/private/uart.h"

constinit bool uart_in_flight = false;

namespace {

constexpr std::uint8_t kIirFifos = 0xC0;
constexpr std::uint8_t kFcrResets = 0x06; // receiver and transmitter FIFO reset

std::uint16_t divisor_of(const Uart& u) {
    return static_cast<std::uint16_t>(u.dll | (u.dlm << 8));
}

void set(Uart& u, std::uint8_t latch) {
    u.latched = static_cast<std::uint8_t>(u.latched | latch);
}
void clear(Uart& u, std::uint8_t latch) {
    u.latched = static_cast<std::uint8_t>(u.latched & ~latch);
}
bool latched(const Uart& u, std::uint8_t latch) {
    return (u.latched & latch) != 0;
}

// MSR's inputs become `lines`; each change sets its delta bit (the ring
// indicator's only when it goes off), and any delta the modem-status cause,
// until MSR is read.
void set_msr_inputs(Uart& u, std::uint8_t lines) {
    const std::uint8_t was = u.msr & kMsrInputs;
    const std::uint8_t changed = static_cast<std::uint8_t>(was ^ lines);
    std::uint8_t deltas =
        static_cast<std::uint8_t>(((changed & kMsrCts) != 0 ? kMsrDeltaCts : 0) |
                                  ((changed & kMsrDsr) != 0 ? kMsrDeltaDsr : 0) |
                                  ((changed & was & kMsrRi) != 0 ? kMsrTrailingRi : 0) |
                                  ((changed & kMsrDcd) != 0 ? kMsrDeltaDcd : 0));
    u.msr = static_cast<std::uint8_t>(lines | (u.msr & ~kMsrInputs) | deltas);
    if (deltas != 0) {
        set(u, kUartLatchedModem);
    }
}

// What MSR's inputs are: the line's, or in loopback the chip's own outputs,
// DTR as DSR, RTS as CTS, OUT1 as RI and OUT2 as DCD.
std::uint8_t msr_inputs(const Uart& u) {
    if ((u.mcr & kMcrLoop) == 0) {
        return u.modem_inputs;
    }
    return static_cast<std::uint8_t>(
        ((u.mcr & kMcrDtr) != 0 ? kMsrDsr : 0) | ((u.mcr & kMcrRts) != 0 ? kMsrCts : 0) |
        ((u.mcr & kMcrOut1) != 0 ? kMsrRi : 0) | ((u.mcr & kMcrOut2) != 0 ? kMsrDcd : 0));
}

// Start bit, 5 to 8 data bits, parity, 1 or 2 stop bits (1.5 with a 5-bit
// word counts as 2) at 115200 / divisor bits per second; a divisor of 0
// divides by 65536 on the chip.
constexpr std::chrono::nanoseconds character_time(std::uint16_t divisor, std::uint8_t lcr) {
    const long long bits =
        1 + 5 + (lcr & 0x03) + ((lcr & 0x08) != 0 ? 1 : 0) + ((lcr & 0x04) != 0 ? 2 : 1);
    const long long d = divisor == 0 ? 65536 : divisor;
    return std::chrono::nanoseconds(bits * d * 1000000000LL / 115200);
}

// After MR: IER, IIR (none pending), FCR, LCR, MCR clear; THR and the shift
// register empty. The divisor latch is not reset on the chip; it starts at
// 0 here, a line that carries nothing.
constexpr Uart reset_state(int com) {
    Uart u{};
    u.com = com;
    u.irq = kComPorts[static_cast<std::size_t>(com - 1)].irq;
    u.irq_bit = static_cast<std::uint8_t>(1u << u.irq);
    u.driver_bit = static_cast<std::uint8_t>(1u << (com - 1));
    u.iir = kUartIirNone;
    u.lsr = kLsrThrEmpty | kLsrTransmitterEmpty;
    u.character = character_time(0, 0);
    return u;
}

void note_in_flight();

class UartDevice final : public PortDevice {
  public:
    constexpr explicit UartDevice(int com) : u(reset_state(com)) {}

    Uart u;
    UartLine* line = nullptr;
    // A byte went into the idle shift register since the UART's time was
    // last brought up: it starts at the next step of time, which the
    // processor brings at its next port access. So the UART reads no clock.
    bool shift_start_pending = false;
    // Characters in the FIFO or a byte in the transmitter: the processor
    // brings the UART's time up at every port access meanwhile.
    bool in_flight = false;

    std::uint8_t read(std::uint16_t offset) override {
        const bool dlab = (u.lcr & kUartLcrDlab) != 0;
        switch (offset) {
        case 0:
            return dlab ? u.dll : take_received();
        case 1:
            return dlab ? u.dlm : u.ier;
        case 2:
            return uart_take_identification(u);
        case 3:
            return u.lcr;
        case 4:
            return u.mcr;
        case 5:
            return take_line_status();
        case 6:
            return take_modem_status();
        default:
            return u.scr;
        }
    }

    void write(std::uint16_t offset, std::uint8_t value) override {
        const bool dlab = (u.lcr & kUartLcrDlab) != 0;
        switch (offset) {
        case 0:
            if (dlab) {
                u.dll = value;
                u.character = character_time(divisor_of(u), u.lcr);
            } else {
                write_thr(value);
            }
            break;
        case 1:
            if (dlab) {
                u.dlm = value;
                u.character = character_time(divisor_of(u), u.lcr);
            } else {
                // Enabling the THRE interrupt while THR is empty announces it
                // at once, as the 16550 does.
                if ((value & 0x02) != 0 && (u.ier & 0x02) == 0 && (u.lsr & kLsrThrEmpty) != 0) {
                    set(u, kUartLatchedThre);
                }
                u.ier = static_cast<std::uint8_t>(value & 0x0F);
                // The received-data bit lets the time-out through too.
                u.enabled = static_cast<std::uint8_t>(
                    u.ier | ((u.ier & kUartCauseData) != 0 ? kUartCauseTimeout : 0));
            }
            break;
        case 2:
            write_fcr(value);
            break;
        case 3:
            u.lcr = value;
            u.character = character_time(divisor_of(u), u.lcr);
            tell_settings();
            break;
        case 4:
            u.mcr = static_cast<std::uint8_t>(value & 0x1F);
            // OUT2 connects the chip's interrupt output to the IRQ line on PC
            // boards; in loopback mode the output is cut off from the board.
            u.irq_connected = (u.mcr & (kMcrOut2 | kMcrLoop)) == kMcrOut2;
            set_msr_inputs(u, msr_inputs(u));
            if ((u.mcr & (kMcrDtr | kMcrRts)) != u.told_modem) {
                u.told_modem = static_cast<std::uint8_t>(u.mcr & (kMcrDtr | kMcrRts));
                if (line != nullptr) {
                    line->modem_lines(u.mcr);
                }
            }
            break;
        case 5: // LSR is read-only; writes are for the maker's tests
        case 6: // MSR is read-only: the modem inputs set it
            break;
        default:
            u.scr = value;
            break;
        }
        uart_update_interrupt(u);
    }

    void set_modem_inputs(std::uint8_t inputs) {
        u.modem_inputs = static_cast<std::uint8_t>(inputs & kMsrInputs);
        set_msr_inputs(u, msr_inputs(u));
        uart_update_interrupt(u);
    }

    // A break on the line: a character of zero bits with the break and
    // framing error indications. In FIFO mode the error belongs to the
    // character in the FIFO, and bit 7 says that one there has one.
    void receive_break(PcTime now) {
        advance(now);
        if (uart_fifo_mode(u)) {
            receive_into_fifo(0x00);
            uart_add_line_errors(u, kLsrBreak | kLsrFramingError | kLsrFifoError);
        } else {
            uart_receive_into_rbr(u, 0x00);
            uart_add_line_errors(u, kLsrBreak | kLsrFramingError);
        }
        uart_update_interrupt(u);
    }

    // Brings the UART to `now`: what came due by then happens.
    void advance(PcTime now) {
        if (now < u.now) {
            return;
        }
        u.now = now;
        if (u.deadline <= now) [[unlikely]] {
            step(now);
        }
    }

    // After a change of what runs on the UART's time: the earliest of what
    // waits for a time, and whether anything is in flight.
    void rearm() {
        PcTime next = u.timeout_at;
        const bool sending = (u.lsr & kLsrTransmitterEmpty) == 0;
        if (shift_start_pending) {
            next = u.now; // at once: the byte's start is the next step of time
        } else if (sending) {
            next = std::min(next, u.shift_busy_until);
        }
        u.deadline = next;
        in_flight = sending || (uart_fifo_mode(u) && u.fifo_count > 0);
        note_in_flight();
    }

    void receive_with_time(std::uint8_t byte, PcTime now) {
        advance(now);
        if (uart_fifo_mode(u)) {
            receive_into_fifo(byte);
        } else {
            uart_receive_into_rbr(u, byte);
        }
    }

  private:
    void receive_into_fifo(std::uint8_t byte) {
        if (u.fifo_count == u.fifo.size()) {
            uart_add_line_errors(u, kLsrOverrun); // the FIFO keeps its bytes; the new one is lost
        } else {
            u.fifo[(u.fifo_head + u.fifo_count) % u.fifo.size()] = byte;
            ++u.fifo_count;
        }
        u.lsr |= kLsrDataReady;
        // Every arrival starts the time-out again; one that has come stays
        // until a read.
        if (!latched(u, kUartLatchedTimeout)) {
            arm_timeout();
        }
        uart_update_interrupt(u);
    }

    [[gnu::noinline]] void step(PcTime now) {
        if (u.timeout_at <= now) {
            u.timeout_at = PcTime::max();
            if (u.fifo_count > 0) {
                set(u, kUartLatchedTimeout);
            }
        }
        step_transmitter(now);
        rearm();
        uart_update_interrupt(u);
    }

    void arm_timeout() {
        u.timeout_at = u.now + kTimeoutCharacters * u.character;
        rearm();
    }

    // The reads that change a cause, each followed by the interrupt it leaves.
    std::uint8_t take_received() {
        if (uart_fifo_mode(u) && u.fifo_count != 0) {
            return take_from_fifo();
        }
        return uart_take_rbr(u);
    }

    [[gnu::noinline]] std::uint8_t take_from_fifo() {
        u.rbr = u.fifo[u.fifo_head];
        u.fifo_head = static_cast<std::uint8_t>((u.fifo_head + 1) % u.fifo.size());
        --u.fifo_count;
        // A read ends the time-out and, while characters are left, starts it
        // again.
        clear(u, kUartLatchedTimeout);
        if (u.fifo_count == 0) {
            u.lsr &= static_cast<std::uint8_t>(~kLsrDataReady);
            u.timeout_at = PcTime::max();
            rearm();
        } else {
            arm_timeout();
        }
        uart_update_interrupt(u);
        return u.rbr;
    }

    std::uint8_t take_line_status() {
        const std::uint8_t value = u.lsr;
        u.lsr &= static_cast<std::uint8_t>(~(kLsrErrors | kLsrFifoError));
        clear(u, kUartLatchedLineStatus);
        uart_update_interrupt(u);
        return value;
    }

    std::uint8_t take_modem_status() {
        const std::uint8_t value = u.msr;
        u.msr &= 0xF0; // the delta bits clear on reading
        clear(u, kUartLatchedModem);
        uart_update_interrupt(u);
        return value;
    }

    void write_fcr(std::uint8_t value) {
        const bool was_on = uart_fifo_mode(u);
        u.fcr = static_cast<std::uint8_t>(value & 0xC9);
        const bool on = uart_fifo_mode(u);
        static constexpr std::uint8_t kLevels[4] = {1, 4, 8, 14};
        u.trigger = on ? kLevels[u.fcr >> 6] : 1;
        u.iir_fifo_bits = on ? kIirFifos : 0;
        // Switching the FIFOs on or off empties them, as do the reset bits
        // while they are on.
        if (was_on != on || (on && (value & kFcrResets) != 0)) {
            u.fifo_count = 0;
            u.fifo_head = 0;
            clear(u, kUartLatchedTimeout);
            u.timeout_at = PcTime::max();
            u.lsr &= static_cast<std::uint8_t>(~kLsrDataReady);
            rearm();
        }
    }

    // THR takes the byte; the shift register takes it from there as soon as
    // it is free.
    void write_thr(std::uint8_t value) {
        u.thr = value;
        u.lsr &= static_cast<std::uint8_t>(~(kLsrThrEmpty | kLsrTransmitterEmpty));
        clear(u, kUartLatchedThre);
        if (!shift_start_pending && u.shift_busy_until <= u.now) {
            move_into_shift_register();
            shift_start_pending = true;
        }
        rearm();
    }

    void move_into_shift_register() {
        u.lsr |= kLsrThrEmpty;
        set(u, kUartLatchedThre);
        if (line != nullptr) {
            line->transmitted(u.thr);
        }
    }

    // The transmitter up to `now`: a byte waiting to start starts now; one
    // that has gone out frees the shift register for THR's, or sets TEMT.
    void step_transmitter(PcTime now) {
        if (shift_start_pending) {
            shift_start_pending = false;
            u.shift_busy_until = now + u.character;
        }
        while ((u.lsr & kLsrTransmitterEmpty) == 0 && u.shift_busy_until <= now) {
            if ((u.lsr & kLsrThrEmpty) == 0) {
                move_into_shift_register();
                u.shift_busy_until += u.character;
            } else {
                u.lsr |= kLsrTransmitterEmpty;
            }
        }
    }

    // The line format takes effect for the line once DLAB is cleared again.
    void tell_settings() {
        if ((u.lcr & kUartLcrDlab) != 0) {
            return;
        }
        const std::uint16_t divisor = divisor_of(u);
        if (!u.told_settings || divisor != u.told_divisor || u.lcr != u.told_lcr) {
            u.told_settings = true;
            u.told_divisor = divisor;
            u.told_lcr = u.lcr;
            if (line != nullptr) {
                line->line_settings(divisor, u.lcr);
            }
        }
    }
};

// Each device drives its own bit of its IRQ line at the 8259A.
static_assert(kComPortCount <= kPicLines);

template <std::size_t... Index>
constexpr std::array<UartDevice, sizeof...(Index)> uarts_at_reset(std::index_sequence<Index...>) {
    return {UartDevice{static_cast<int>(Index) + 1}...};
}

constinit std::array<UartDevice, kComPortCount> uarts =
    uarts_at_reset(std::make_index_sequence<kComPortCount>());

UartDevice& device(int com) {
    return uarts[static_cast<std::size_t>(com - 1)];
}

template <std::size_t... Index>
constexpr std::array<Uart*, sizeof...(Index)> registers_of(std::index_sequence<Index...>) {
    return {&uarts[Index].u...};
}

void note_in_flight() {
    uart_in_flight =
        std::any_of(uarts.begin(), uarts.end(), [](const UartDevice& d) { return d.in_flight; });
}

} // namespace

constinit const std::array<Uart*, kComPortCount> uart_registers_of =
    registers_of(std::make_index_sequence<kComPortCount>());

constinit const std::array<Uart*, kIsaPorts / 8> uart_at_block = [] {
    std::array<Uart*, kIsaPorts / 8> at{};
    for (std::size_t i = 0; i < kComPorts.size(); ++i) {
        at[kComPorts[i].base / 8] = &uarts[i].u;
    }
    return at;
}();

std::chrono::nanoseconds uart_character_time(std::uint16_t divisor, std::uint8_t lcr) {
    return character_time(divisor, lcr);
}

PortDevice& uart_ports(int com) {
    return device(com);
}

// A line connected or taken away drives no modem input until it says.
void uart_connect(int com, UartLine* line) {
    UartDevice& d = device(com);
    d.line = line;
    d.set_modem_inputs(0);
}

[[gnu::noinline]] void uart_receive_with_time(int com, std::uint8_t byte, PcTime now) {
    device(com).receive_with_time(byte, now);
}

void uart_set_modem_inputs(int com, std::uint8_t inputs) {
    device(com).set_modem_inputs(inputs);
}

void uart_receive_break(int com, PcTime now) {
    device(com).receive_break(now);
}

void uart_advance(int com, PcTime now) {
    device(com).advance(now);
}

void uart_advance_all(PcTime now) {
    for (UartDevice& d : uarts) {
        d.advance(now);
    }
}

PcTime uart_deadline(int com) {
    return device(com).u.deadline;
}

const Uart& uart_state(int com) {
    return device(com).u;
}

void uart_reset_all() {
    for (int com = 1; com <= kComPortCount; ++com) {
        UartDevice& d = device(com);
        if (d.u.irq_out) {
            pic_drive(d.u.irq, d.u.driver_bit, d.u.irq_bit, false);
        }
        // The modem inputs are the line's: a master reset clears the delta
        // bits, and MSR shows the inputs as they stand.
        const std::uint8_t inputs = d.u.modem_inputs;
        d.u = reset_state(com);
        d.u.modem_inputs = inputs;
        d.u.msr = inputs;
        d.shift_start_pending = false;
        d.in_flight = false;
    }
    note_in_flight();
}
