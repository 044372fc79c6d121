// The PC's power switch: takes the host options off the command line, wires
// the COM ports to their sources, switches the PC on and runs the program;
// then the one way out.
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "monitor/fix_reference.h"
#include "monitor/fix_settings.h"
#include "monitor/monitor.h"
#include "monitor/serial_config.h"
#include "nmea/nmea.h"
#include "platform/console/cp437.h"
#include "platform/console/video.h"
#include "platform/host/host.h"
#include "platform/host/line.h"
#include "platform/host/notes.h"
#include "platform/host/options.h"
#include "platform/host/printable.h"
#include "platform/host/recording.h"
#include "platform/host/sources/source.h"
#include "platform/pc/com_ports.h"
#include "platform/pc/uart.h"
#include "platform/platform.h"

namespace {

// A row of video memory as UTF-8 text, trailing blanks left off.
std::string row_text(int row) {
    const std::string cells = video_row(row);
    std::string text;
    for (const char cell : cells) {
        char glyph[4];
        text.append(glyph, cp437_to_utf8(static_cast<std::uint8_t>(cell), glyph));
    }
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

// The banner, the build line and the syntax line are the program's own: it
// writes them to video memory as it starts, and with one argument it ends
// right after the syntax line, before any port is touched. Rows 1, 2 and 4.
void run_for_syntax_line(char* program) {
    char one[] = "?";
    char* argv[] = {program, one, nullptr};
    monitor_main(2, argv);
}

// The message may quote the command line: its control bytes escaped.
[[noreturn]] void fail_before_start(const std::string& message) {
    std::fprintf(stderr, "%s\n", printable(message).c_str());
    std::fflush(stderr);
    _exit(255);
}

// Without --gnss: a word at the end, after the terminal, when the receiver
// sent sentences that only --gnss decodes.
void note_other_talkers() {
    if (nmea_other_talker_sentences != 0) {
        notes_add("the receiver sent " + std::to_string(nmea_other_talker_sentences) +
                  " sentences of other talkers than GP, which are decoded only with --gnss");
    }
}

// The UART runs at 115200 baud divided by its divisor, and the driver's
// divisor is 115200 divided by the rate asked, cut: a rate that does not
// divide 115200 (12345 gives 9, 12800 baud) runs at another. A word at the
// end names the rate the port ran at.
void note_inexact_rate() {
    constexpr std::uint32_t kUartRate = 115200;
    for (int com = 1; com <= kComPortCount; ++com) {
        const Uart& uart = uart_state(com);
        const std::uint32_t divisor = uart.dll | (uart.dlm << 8U);
        const std::uint32_t asked = serial_config.baud;
        if (divisor == 0 || divisor * asked == kUartRate) {
            continue; // never programmed, or exact
        }
        char ran[32];
        if (kUartRate % divisor == 0) {
            std::snprintf(ran, sizeof ran, "%u", kUartRate / divisor);
        } else {
            std::snprintf(ran, sizeof ran, "%.2f", static_cast<double>(kUartRate) / divisor);
        }
        notes_add(
            "COM" + std::to_string(com) + " ran at " + ran + " baud, not " + std::to_string(asked) +
            ": the UART runs at 115200 baud divided by a whole number, here " +
            std::to_string(divisor) + " (4800, 9600, 19200, 38400, 57600 and 115200 run exactly)");
    }
}

} // namespace

int main(int argc, char* argv[]) {
    host_take_standard_descriptors();
    HostOptions options;
    std::string error;
    if (!host_options_parse(argc, argv, &options, &error)) {
        fail_before_start(error);
    }
    FixReference reference{};
    if (options.reference_given) {
        const ReferenceParse parse = fix_reference_parse(options.reference, &reference);
        if (parse.result != REFERENCE_OK) {
            char message[256];
            fix_reference_message(parse, message);
            fail_before_start("--reference=" + options.reference + ": " + message);
        }
    }
    if (options.help || options.version) {
        run_for_syntax_line(argv[0]);
        if (options.help) {
            std::printf("%s%s\n", host_options_help().c_str(), row_text(4).c_str());
        } else {
            std::printf("%s\n%s\n", row_text(1).c_str(), row_text(2).c_str());
        }
        return 0;
    }
    std::array<std::unique_ptr<Source>, kComPortCount> sources;
    for (int com = 1; com <= kComPortCount; ++com) {
        auto& source = sources[static_cast<std::size_t>(com - 1)];
        source = make_source(options.com_sources[static_cast<std::size_t>(com - 1)], &error);
        if (source == nullptr) {
            fail_before_start("--com" + std::to_string(com) + ": " + error);
        }
    }
    if (!options.record_path.empty()) {
        if (const std::string reason = recording_open(options.record_path); !reason.empty()) {
            fail_before_start(reason);
        }
    }

    host_start();
    for (int com = 1; com <= kComPortCount; ++com) {
        const auto index = static_cast<std::size_t>(com - 1);
        line_attach(com, std::move(sources[index]), options.com_chosen[index]);
    }
    nmea_settings.gnss = options.gnss;
    fix_settings = FixSettings{options.reference_given, reference};
    exit_handler_register(note_inexact_rate);
    if (!options.gnss) {
        exit_handler_register(note_other_talkers);
    }
    host_exit(monitor_main(options.program_argc(), options.program_argv.data()));
}
