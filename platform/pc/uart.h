// The 8250/16550 UART of each COM port, as a register model.
// It never knows where its characters come from: a serial line (UartLine)
// hears the line settings and the modem lines the program sets and the
// characters it transmits, and hands received characters in through
// uart_receive. After every register access, every arrival and every step
// of its time one function recomputes the interrupt identification and
// drives the UART's IRQ line at the 8259A with it.
//
// Each UART keeps its own time, and everything in it that depends on time
// runs on it: the FIFO's character time-out and the transmitter's shift
// register. uart_advance brings it to a given time; uart_deadline says when
// it next changes by itself, so that whoever serves the line knows when the
// UART needs the processor. A port access and an arrival happen at the
// UART's time, as last brought up.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>

#include "platform/pc/com_ports.h"
#include "platform/pc/pc_clock.h"

class PortDevice;

// LSR bits.
inline constexpr std::uint8_t kLsrDataReady = 0x01;
inline constexpr std::uint8_t kLsrOverrun = 0x02;
inline constexpr std::uint8_t kLsrFramingError = 0x08;
inline constexpr std::uint8_t kLsrBreak = 0x10;
// Overrun, parity, framing, break: set with the line-status cause latched
// (add_line_errors in uart.cpp).
inline constexpr std::uint8_t kLsrErrors = 0x1E;
inline constexpr std::uint8_t kLsrThrEmpty = 0x20;
inline constexpr std::uint8_t kLsrTransmitterEmpty = 0x40;
inline constexpr std::uint8_t kLsrFifoError = 0x80;
// MCR bits.
inline constexpr std::uint8_t kMcrDtr = 0x01;
inline constexpr std::uint8_t kMcrRts = 0x02;
inline constexpr std::uint8_t kMcrOut1 = 0x04;
inline constexpr std::uint8_t kMcrOut2 = 0x08;
inline constexpr std::uint8_t kMcrLoop = 0x10;
// MSR bits: the modem inputs in the upper four, and below them the delta
// bits, which say that an input changed since MSR was last read (TERI: the
// ring indicator went off).
inline constexpr std::uint8_t kMsrDeltaCts = 0x01;
inline constexpr std::uint8_t kMsrDeltaDsr = 0x02;
inline constexpr std::uint8_t kMsrTrailingRi = 0x04;
inline constexpr std::uint8_t kMsrDeltaDcd = 0x08;
inline constexpr std::uint8_t kMsrCts = 0x10;
inline constexpr std::uint8_t kMsrDsr = 0x20;
inline constexpr std::uint8_t kMsrRi = 0x40;
inline constexpr std::uint8_t kMsrDcd = 0x80;
inline constexpr std::uint8_t kMsrInputs = 0xF0;

// The latched causes of an interrupt. Line status: an error bit in LSR
// (overrun, the only one a line here brings), until LSR is read. THRE: the
// transmitter-empty indication stays until IIR shows it or THR is written,
// while LSR's THRE bit stays set. Modem status: a delta bit in MSR, until
// MSR is read. Time-out (FIFO mode):
// characters waited a time-out with nobody reading them, until a read.
inline constexpr std::uint8_t kUartLatchedThre = 0x02;
inline constexpr std::uint8_t kUartLatchedLineStatus = 0x04;
inline constexpr std::uint8_t kUartLatchedModem = 0x08;
inline constexpr std::uint8_t kUartLatchedTimeout = 0x10;

// The FIFO's character time-out: this many character times without an
// arrival or a read of RBR while the FIFO holds characters.
inline constexpr int kTimeoutCharacters = 4;

struct Uart {
    int com{}; // 1 to 4
    int irq{}; // the request line at the 8259A that it drives
    std::uint8_t rbr{};
    std::uint8_t thr{};
    std::uint8_t ier{};
    std::uint8_t iir{};
    std::uint8_t fcr{}; // write-only on the chip; kept to know the FIFO mode and trigger level
    std::uint8_t lcr{};
    std::uint8_t mcr{};
    std::uint8_t lsr{};
    std::uint8_t msr{};
    std::uint8_t scr{};
    std::uint8_t dll{};
    // The modem inputs as the line drives them (CTS, DSR, RI, DCD at their
    // MSR bits). MSR shows them, but in loopback, where the chip takes its
    // inputs from its own MCR outputs.
    std::uint8_t modem_inputs{};
    std::uint8_t dlm{};

    // The causes that stay until something takes them away, one bit each
    // (kUartLatched...).
    std::uint8_t latched{};
    // The characters received and not yet read: in the FIFO while FCR bit 0
    // is set, else the one in rbr (0 or 1), so that received data is
    // available at count >= trigger in both modes.
    std::array<std::uint8_t, 16> fifo{};
    std::uint8_t fifo_head{};
    std::uint8_t fifo_count{};
    std::uint8_t trigger{1}; // the FIFO's trigger level; 1 with the FIFOs off

    // Taken from IER, FCR and MCR as they are written, for the interrupt's
    // recomputation: the causes IER lets through, IIR's FIFO bits, and
    // whether OUT2 (outside loopback) connects the interrupt to the IRQ line.
    std::uint8_t enabled{};
    std::uint8_t iir_fifo_bits{};
    bool irq_connected{};

    // The UART's time, as last brought up; it never goes back.
    PcTime now{};
    std::chrono::nanoseconds character{}; // one character at the divisor and LCR programmed
    // The time-out comes then unless a character arrives or is read first;
    // max() while not armed.
    PcTime timeout_at{PcTime::max()};
    // The transmitter's shift register is busy until then; THR moves into
    // it, or TEMT sets, at that time.
    PcTime shift_busy_until{};
    // The earliest of the above that is armed: when the UART next changes by
    // itself.
    PcTime deadline{PcTime::max()};

    // The level this UART drives on its IRQ line: the 8259A sees edges.
    bool irq_out{};
    // Its IRQ line's bit at the 8259A, and its own bit among the devices
    // that drive the line (one per COM port).
    std::uint8_t irq_bit{};
    std::uint8_t driver_bit{};
    // What the line last heard, so that it hears changes only.
    bool told_settings{};
    std::uint16_t told_divisor{};
    std::uint8_t told_lcr{};
    std::uint8_t told_modem{};
};

// What a UART is wired to. Told with the devices held, in the middle of the
// program's port access or of a step of the UART's time: a line takes note
// and acts later, outside it.
class UartLine {
  public:
    // The program set the divisor and the line control value (told when LCR
    // is written with DLAB clear and either changed).
    virtual void line_settings(std::uint16_t divisor, std::uint8_t lcr) = 0;
    // DTR or RTS changed: the MCR value.
    virtual void modem_lines(std::uint8_t mcr) = 0;
    // A transmitted character, told as it goes into the shift register. The
    // monitor only listens: lines drop it.
    virtual void transmitted(std::uint8_t) {}

  protected:
    ~UartLine() = default;
};

PortDevice& uart_ports(int com);

// All with the devices held.
// Wires COM port `com` (1 to 4) to `line` (null: to nothing); the modem
// inputs go off until the line sets them.
void uart_connect(int com, UartLine* line);
// Characters come in through uart_receive, the PC's own
// (platform/pc/private/uart.h).
// The line was held at space for longer than a character (a cable pulled),
// at `now`: the receiver takes a character of zero bits without its stop
// bit, with the break and framing error indications, once, as a 16450 does;
// the next comes with the next start bit after the line is idle again.
void uart_receive_break(int com, PcTime now);
// The line's modem inputs (CTS, DSR, RI, DCD at their MSR bits; the other
// bits are ignored): MSR takes them, outside loopback, with a delta bit for
// each that changed, and the modem-status interrupt is raised if enabled.
// The caller lets the processor take it (cpu_take_interrupts).
void uart_set_modem_inputs(int com, std::uint8_t inputs);
// Brings the UART to `now` (an earlier time changes nothing): a time-out or
// a step of the transmitter that has come due happens, with the interrupt it
// raises.
void uart_advance(int com, PcTime now);
// When the UART next changes by itself (a time-out, the transmitter), if
// nobody touches it before; max() for never.
PcTime uart_deadline(int com);
const Uart& uart_state(int com);
// All four UARTs as after a master reset, at time zero; the lines stay
// connected, and MSR shows their modem inputs without a delta.
void uart_reset_all();

// The time one character takes on the line with this divisor and LCR.
std::chrono::nanoseconds uart_character_time(std::uint16_t divisor, std::uint8_t lcr);
