// The kinds of source behind make_source, and what they share. Only the
// sources' own files and their tests include this.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/host/source.h"

// `path` names a serial device (or a pty), possibly through a symlink.
std::unique_ptr<Source> make_tty_source(const std::string& path);
// `path` names a regular file whose bytes are replayed once.
std::unique_ptr<Source> make_file_source(const std::string& path);
// A TCP stream of NMEA, or a gpsd daemon asked to relay its NMEA. `name` is
// the source as the user wrote it.
std::unique_ptr<Source> make_tcp_source(const std::string& name, const std::string& host,
                                        const std::string& port);
std::unique_ptr<Source> make_gpsd_source(const std::string& name, const std::string& host,
                                         const std::string& port);
std::unique_ptr<Source> make_sim_source();

// A tty's control flags (termios c_cflag) for `format`, from the flags it
// had: character size, parity, stop bits and the speed. *rate is the bit
// rate that goes with them, or 0 when the divisor names none and the speed
// is left as it was.
std::uint32_t tty_control_flags(std::uint32_t flags, const LineFormat& format, std::uint32_t* rate);

// HOST:PORT or [IPV6]:PORT; with `default_port` set, the port may be left
// out. Empty on success, else the reason.
struct Endpoint {
    std::string host;
    std::string port;
};
std::string parse_endpoint(std::string_view text, std::string_view default_port,
                           Endpoint* endpoint);

// What waiting on a source's descriptor found.
enum class WaitResult {
    readable,  // `fd` has bytes (or an error that the next read reports)
    woken,     // `wake_fd` became readable first
    timed_out, // neither within the timeout
    hung_up,   // `fd` reports a hang-up or an error condition
};

// Waits for `fd` (skipped when negative) and `wake_fd` (skipped when
// negative), at most `timeout`. Leaves `wake_fd` unread: it belongs to the
// line thread. An interrupted wait counts as timed out.
WaitResult wait_for_source(int fd, int wake_fd, std::chrono::milliseconds timeout);

// The answer a source's read() gives when the wait found no bytes: -1 for a
// hang-up, 0 when woken or timed out; 1 when `fd` is readable and the read
// is to go ahead.
inline long read_after_wait(WaitResult result) {
    switch (result) {
    case WaitResult::hung_up:
        return -1;
    case WaitResult::woken:
    case WaitResult::timed_out:
        return 0;
    case WaitResult::readable:
        break;
    }
    return 1;
}

// The text of an errno value, as strerror gives it.
std::string errno_text(int error);
