// The least a monitor has to do here, as the yardstick for the monitor's
// cost: one thread that reads the serial line every 20 ms, frames and decodes
// every line with the program's own line assembler and decoder, and after
// every eighth line writes a few status rows to its terminal. Nothing else:
// no interrupts, no virtual PC, no video memory, no second thread.
//
//   floor_monitor DEVICE BAUD
//
// It ends on ESC from its terminal or on SIGTERM, SIGINT or SIGHUP, and then
// writes one line of counts on standard error.
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "nmea/fix_state.h"
#include "nmea/nmea.h"
#include "serial/line_assembler.h"

namespace {

constexpr long kPeriodNs = 20'000'000;
constexpr int kLinesPerUpdate = 8;
constexpr char kEscape = 0x1b;

volatile std::sig_atomic_t stop_requested = 0;

void request_stop(int) {
    stop_requested = 1;
}

struct Rate {
    long baud;
    speed_t constant;
};

constexpr Rate kRates[] = {
    {50, B50},       {75, B75},         {110, B110},   {134, B134},     {150, B150},
    {200, B200},     {300, B300},       {600, B600},   {1200, B1200},   {1800, B1800},
    {2400, B2400},   {4800, B4800},     {9600, B9600}, {19200, B19200}, {38400, B38400},
    {57600, B57600}, {115200, B115200},
};

bool rate_constant(long baud, speed_t& constant) {
    for (const Rate& rate : kRates) {
        if (rate.baud == baud) {
            constant = rate.constant;
            return true;
        }
    }
    return false;
}

int open_line(const char* path, speed_t speed) {
    const int fd = ::open(path, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    termios settings{};
    if (::tcgetattr(fd, &settings) != 0) {
        ::close(fd);
        return -1;
    }
    ::cfmakeraw(&settings);
    settings.c_cflag |= CREAD | CLOCAL;
    ::cfsetispeed(&settings, speed);
    ::cfsetospeed(&settings, speed);
    if (::tcsetattr(fd, TCSANOW, &settings) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Whole degrees and minutes plus the minutes' fraction, as ten-thousandths.
double minutes_of(std::int32_t minutes, std::int32_t fraction, std::int32_t digits) {
    double scaled = fraction;
    for (std::int32_t i = 0; i < digits; ++i) {
        scaled /= 10.0;
    }
    return minutes + scaled;
}

// A handful of cursor-addressed rows built from fix_state: about 300 bytes.
int format_update(char* out, std::size_t size, unsigned long lines) {
    const FixState& f = fix_state;
    char prns[64];
    int used = 0;
    for (int i = 0; i < f.sats_used && i < 12 && used < static_cast<int>(sizeof prns) - 4; ++i) {
        used += std::snprintf(prns + used, sizeof prns - static_cast<std::size_t>(used), " %d",
                              f.used_prn[i]);
    }
    prns[used] = '\0';
    return std::snprintf(
        out, size,
        "\x1b[5;1HUTC %02d:%02d:%02d  %02d.%02d.%04d  fix %d  mode %d  lines %lu\x1b[K"
        "\x1b[6;1HLatitude %d %07.4f' %c  Longitude %d %07.4f' %c  Altitude %.1f %c\x1b[K"
        "\x1b[7;1HSpeed %.1f km/h  Course %.1f  Geoid separation %.1f %c\x1b[K"
        "\x1b[8;1HPDOP %.1f  HDOP %.1f  VDOP %.1f  Satellites in view %d\x1b[K"
        "\x1b[9;1HSatellites used [%d]:%s\x1b[K",
        f.utc_hour, f.utc_minute, f.utc_second, f.day, f.month, f.year, f.fix_quality, f.fix_mode,
        lines, f.lat_degrees,
        minutes_of(f.lat_minutes, f.lat_minute_fraction, f.lat_fraction_digits),
        f.lat_hemisphere != 0 ? f.lat_hemisphere : '-', f.lon_degrees,
        minutes_of(f.lon_minutes, f.lon_minute_fraction, f.lon_fraction_digits),
        f.lon_hemisphere != 0 ? f.lon_hemisphere : '-', f.altitude,
        f.altitude_unit != 0 ? f.altitude_unit : '-', static_cast<double>(f.speed),
        static_cast<double>(f.course), f.geoid_separation, f.geoid_unit != 0 ? f.geoid_unit : '-',
        static_cast<double>(f.pdop), static_cast<double>(f.hdop), static_cast<double>(f.vdop),
        f.sats_in_view, f.sats_used, prns);
}

void write_all(const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(STDOUT_FILENO, data, size);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return; // the terminal went away; the loop goes on until stopped
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

void write_text(const char* text) {
    std::size_t size = 0;
    while (text[size] != '\0') {
        ++size;
    }
    write_all(text, size);
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: floor_monitor DEVICE BAUD\n");
        return 2;
    }
    speed_t speed = B0;
    if (!rate_constant(std::strtol(argv[2], nullptr, 10), speed)) {
        std::fprintf(stderr, "floor_monitor: %s is not a standard baud rate\n", argv[2]);
        return 2;
    }
    const int line = open_line(argv[1], speed);
    if (line < 0) {
        std::perror(argv[1]);
        return 1;
    }

    struct sigaction action {};
    action.sa_handler = request_stop;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        ::sigaction(signal, &action, nullptr);
    }

    // The keyboard: non-canonical, no echo, reads that return at once.
    termios saved{};
    const bool keyboard = ::tcgetattr(STDIN_FILENO, &saved) == 0;
    if (keyboard) {
        termios raw = saved;
        raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        raw.c_cc[VMIN] = 0;
        raw.c_cc[VTIME] = 0;
        ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    }
    write_text("\x1b[2J\x1b[?25l\x1b[1;1HFloor monitor (ESC ends it)");

    unsigned long lines = 0;
    unsigned long decoded = 0;
    unsigned long updates = 0;
    unsigned long update_bytes = 0;
    int smallest = 0;
    int largest = 0;
    std::uint8_t received[4096];
    char update[512];
    timespec next{};
    ::clock_gettime(CLOCK_MONOTONIC, &next);
    while (stop_requested == 0) {
        next.tv_nsec += kPeriodNs;
        if (next.tv_nsec >= 1'000'000'000) {
            next.tv_nsec -= 1'000'000'000;
            ++next.tv_sec;
        }
        if (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr) != 0) {
            continue; // a signal: the loop's test decides
        }
        const ssize_t count = ::read(line, received, sizeof received);
        for (ssize_t i = 0; i < count; ++i) {
            rx_accept_byte(received[i]);
            if (line_ready.load(std::memory_order_acquire) == 0) {
                continue;
            }
            decoded += nmea_decode(sentence_buffer) == NMEA_OK ? 1 : 0;
            if (++lines % kLinesPerUpdate != 0) {
                continue;
            }
            const int size = format_update(update, sizeof update, lines);
            if (size > 0) {
                const int kept = size < static_cast<int>(sizeof update)
                                     ? size
                                     : static_cast<int>(sizeof update) - 1;
                write_all(update, static_cast<std::size_t>(kept));
                ++updates;
                update_bytes += static_cast<unsigned long>(kept);
                smallest = updates == 1 || kept < smallest ? kept : smallest;
                largest = kept > largest ? kept : largest;
            }
        }
        char keys[16];
        const ssize_t typed = keyboard ? ::read(STDIN_FILENO, keys, sizeof keys) : 0;
        for (ssize_t i = 0; i < typed; ++i) {
            if (keys[i] == kEscape) {
                stop_requested = 1;
            }
        }
    }

    write_text("\x1b[?25h\x1b[25;1H\r\n");
    if (keyboard) {
        ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    }
    std::fprintf(stderr,
                 "floor_monitor: %lu lines (%lu decoded), %lu updates, %lu bytes to the terminal "
                 "(%d to %d, mean %lu per update)\n",
                 lines, decoded, updates, update_bytes, smallest, largest,
                 updates != 0 ? update_bytes / updates : 0UL);
    ::close(line);
    return 0;
}
