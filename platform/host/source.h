// What a UART's serial line is wired to: a tty device, a file replayed at
// the line's rate, a TCP stream, a gpsd daemon or the built-in simulated
// receiver. The line thread reads it; nothing is ever written to a
// receiver's line.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

// The character format the driver programmed into the UART.
struct LineFormat {
    std::uint16_t divisor = 12; // the line runs at 115200 / divisor bits per second
    std::uint8_t data_bits = 8; // 5 to 8
    char parity = 'N';          // 'N', 'O', 'E', 'M' (mark) or 'S' (space)
    std::uint8_t stop_bits = 1; // 1 or 2
};

LineFormat line_format_from_lcr(std::uint16_t divisor, std::uint8_t lcr);

// Bits on the wire per character: start, data, parity, stop.
int line_bits_per_character(const LineFormat& format);

class Source {
  public:
    virtual ~Source() = default;

    // The source as the user named it, for messages.
    virtual const std::string& name() const = 0;

    // Opens, or opens again after a loss. Empty on success, else the reason
    // ("No such file or directory", "port busy: in use by another program").
    virtual std::string open() = 0;
    virtual void close() = 0;

    // Waits at most `timeout` for bytes, returning early when `wake_fd` (an
    // eventfd of the line thread) becomes readable. Returns the number of
    // bytes read (at most buffer.size()), 0 when none came, or -1 when the
    // source was lost and must be opened again.
    virtual long read(std::span<std::uint8_t> buffer, int wake_fd,
                      std::chrono::milliseconds timeout) = 0;

    // The driver programmed a new format, or new modem lines (DTR, RTS). A
    // tty follows both; the other sources have no line settings.
    virtual void set_format(const LineFormat&) {}
    virtual void set_modem_lines(bool /*dtr*/, bool /*rts*/) {}
};

// Makes the source for SOURCE as given on the command line: "sim://",
// "tcp://HOST:PORT", "gpsd://HOST[:PORT]", or a path (a tty device or a
// regular file). Null with *error set when SOURCE is not of any such form.
std::unique_ptr<Source> make_source(std::string_view given, std::string* error);
