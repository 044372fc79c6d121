#include <cstdint>

#include "monitor/command_line.h"
#include "monitor/fix_settings.h"
#include "monitor/fix_watch.h"
#include "monitor/line_statistics.h"
#include "monitor/monitor_state.h"
#include "monitor/serial_config.h"
#include "monitor/startup.h"
#include "nmea/fix_state.h"
#include "platform/platform.h"
#include "serial/line_assembler.h"

namespace {

// __DATE__ is "Mmm dd yyyy" with the day padded by a space, __TIME__
// "hh:mm:ss": exactly the forms the build line shows.
constexpr const char* kCompilerVersion = __VERSION__;
constexpr const char* kBuildTime = __TIME__;
constexpr const char* kBuildDate = __DATE__;

} // namespace

void startup_write_banner() {
    console_write_line("Vandrel 1.1");
    console_write("Compiled by GCC %s at %s, %s\n", kCompilerVersion, kBuildTime, kBuildDate);
}

void startup_write_port_line() {
    console_write("COM%u, I/O base: %Xh, Baudrate: %lu ", static_cast<unsigned>(com_number),
                  static_cast<unsigned>(serial_config.io_base),
                  static_cast<unsigned long>(serial_config.baud));
}

void startup_write_initialized() {
    console_write_line("initialized...");
}

int monitor_start(int argc, char* argv[]) {
    console_clear();
    startup_write_banner();

    if (argc == 2) {
        console_write_line(
            "\nSyntax: VANDREL COM_port[1-4] baudrate[50-115200] timezone_offset[+-12]");
        return 0;
    }
    if (argc > 2) {
        com_number = command_line_number(argv[1]);
        requested_baud = command_line_number(argv[2]);
    }
    com_port_apply(com_number, requested_baud);
    if (argc > 3) {
        // Only the low 8 bits count: 200 becomes -56.
        monitor_state.tz_offset = static_cast<std::int8_t>(
            static_cast<std::uint8_t>(command_line_number(argv[3]) & 0xFF));
    }

    startup_write_port_line();

    // The driver divides by the rate: one the UART cannot be set to is
    // refused here, under the port line that shows it and before any port
    // is touched. A COM number without a row keeps COM1's 9600 and passes.
    // Whenever the rate can be out of range it is requested_baud, so the
    // message shows it signed, as the argument converted.
    if (!baud_supported(serial_config.baud)) {
        console_write("\nERROR: baud rate %d is not supported, use %lu to %lu\n",
                      static_cast<int>(requested_baud), static_cast<unsigned long>(kBaudMin),
                      static_cast<unsigned long>(kBaudMax));
        return 255;
    }

    fix_state = FixState{};
    sentence_buffer = SentenceBuffer{};
    fix_watch_start(fix_settings);
    line_statistics = LineStatistics{};
    return kStartContinue;
}
