// The 8250/16550 UART of each of the four COM ports, as a register model.
// What a UART is wired to is a back-end: it hears the line settings and the
// modem lines the program sets, and the characters it transmits; characters
// come in through pc_uart_receive.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>

struct ComPort {
    std::uint16_t base;
    int irq;
};

constexpr std::array<ComPort, 4> kComPorts{{{0x3F8, 4}, {0x2F8, 3}, {0x3E8, 4}, {0x2E8, 3}}};

// LSR bits.
constexpr std::uint8_t kLsrDataReady = 0x01;
constexpr std::uint8_t kLsrOverrun = 0x02;
constexpr std::uint8_t kLsrErrors = 0x1E; // overrun, parity, framing, break
constexpr std::uint8_t kLsrThrEmpty = 0x20;
constexpr std::uint8_t kLsrTransmitterEmpty = 0x40;
constexpr std::uint8_t kLsrFifoError = 0x80;
// MCR bits.
constexpr std::uint8_t kMcrDtr = 0x01;
constexpr std::uint8_t kMcrRts = 0x02;
constexpr std::uint8_t kMcrOut2 = 0x08;
constexpr std::uint8_t kMcrLoop = 0x10;

struct Uart {
    int com{}; // 1 to 4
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
    std::uint8_t dlm{};

    // The transmitter-empty indication stays until IIR shows it or THR is
    // written, while LSR's THRE bit stays set.
    bool thre_pending{};
    // FIFO mode: bytes below the trigger level that waited four character
    // times are announced by the time-out indication.
    bool timeout_pending{};
    // The receiver FIFO, used only while FCR bit 0 is set; otherwise rbr holds
    // the one received character.
    std::array<std::uint8_t, 16> fifo{};
    std::uint8_t fifo_head{};
    std::uint8_t fifo_count{};
    // The transmitter shift register is busy until then, so that THRE comes
    // back one character time after a byte moved into it.
    std::chrono::steady_clock::time_point shift_busy_until{};
    // The level this UART drives on its IRQ line: the controller sees edges.
    bool irq_out{};
    // What the back-end last heard, so that it hears changes only.
    bool told_settings{};
    std::uint16_t told_divisor{};
    std::uint8_t told_lcr{};
    std::uint8_t told_modem{};
    // Set under the bus lock, told to the back-end once it is released.
    bool settings_changed{};
    bool modem_changed{};
    int transmitted{}; // a byte that moved into the shift register, or -1
};

class UartBackend {
  public:
    virtual ~UartBackend() = default;
    // The program set the divisor and the line control value (told when LCR
    // is written with DLAB clear and either changed). On the thread that
    // wrote the port, outside the bus lock.
    virtual void line_settings(std::uint16_t divisor, std::uint8_t lcr) = 0;
    // DTR and RTS changed: the MCR value.
    virtual void modem_lines(std::uint8_t mcr) = 0;
    // A transmitted character. The monitor only listens: back-ends drop it.
    virtual void transmitted(std::uint8_t) {}
};

// Wires COM port `com` (1 to 4) to `backend` (null: to nothing).
void pc_uart_connect(int com, UartBackend* backend);

// A character has come in off the line: into RBR (or the FIFO), overrun if
// the last was not read, then the interrupt, if it can be taken now.
void pc_uart_receive(int com, std::uint8_t byte);

// FIFO mode: the line was quiet for four character times; announces the
// bytes below the trigger level. True if the receiver holds such bytes, for
// the line to know whether it must keep time for them.
bool pc_uart_fifo_waiting(int com);
void pc_uart_character_timeout(int com);

// A copy of the UART's state, for tests and the line thread.
Uart pc_uart_state(int com);

// The time one character takes on the line with this divisor and LCR.
std::chrono::nanoseconds uart_character_time(std::uint16_t divisor, std::uint8_t lcr);

// Puts all four UARTs into their state after a reset, with the bus lock
// held. Back-ends stay connected.
void uart_reset_all();

class PortDevice;
PortDevice& uart_device(int com);
