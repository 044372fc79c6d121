// The whole program on the PC: a receiver's capture on COM1's line, as the
// host runs it: the CPU thread serves the line from its halt at the rate the
// driver programmed and delivers each character through the UART's
// interrupt; decoded and drawn, until ESC.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "monitor/monitor.h"
#include "platform/host/line.h"
#include "platform/pc/cpu.h"
#include "platform/pc/machine.h"
#include "tests/monitor/screen_support.h"
#include "tests/support/fake_source.h"
#include "tests/support/machine.h"
#include "tests/support/program_thread.h"

using monitor_test::padded;
using monitor_test::row;

namespace {

using namespace std::string_literals;

std::string captures_dir() {
    if (const char* dir = std::getenv("VANDREL_CAPTURES_DIR")) {
        return dir;
    }
    return VANDREL_CAPTURES_DIR;
}

// The first sentences of a capture, as the receiver sent them, line ends
// included; the capture's own header lines left out.
std::string capture_start(const std::string& path, int sentences) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes;
    std::string line;
    while (sentences > 0 && std::getline(in, line)) {
        if (line.starts_with("#")) {
            continue;
        }
        bytes += line + '\n';
        --sentences;
    }
    return bytes;
}

TEST(Program, CaptureOnComOneUntilEsc) {
    const std::string path = captures_dir() + "/bu353s4.log";
    const std::string bytes = capture_start(path, 8);
    if (bytes.empty()) {
        FAIL() << path << " is missing: the captures belong in tests/data/captures";
    }
    fresh_machine();
    // A file's timing: all there before the line is, taken at the line's rate.
    auto source = std::make_unique<FakeSource>(LineTiming::ahead, "capture");
    const auto receiver = source->state();
    receiver->push(bytes);
    line_attach(1, std::move(source));

    ProgramThread program({"vandrel"});
    const bool drawn = ProgramThread::wait_for([] { return row(22).starts_with("0102"); });
    EXPECT_TRUE(drawn) << "no redraw after eight lines";
    if (drawn) {
        ProgramThread::observe([] {
            EXPECT_EQ(row(3), padded("COM1, I/O base: 3F8h, Baudrate: 9600 initialized..."));
            EXPECT_EQ(row(4), padded(""));
            EXPECT_EQ(row(5), padded("UTC+0: 3:07:21, 31.12.2014, Fix: 1 (valid), Fix mode: 3D"));
            EXPECT_EQ(row(6), padded("Latitude: 37.784793\xF8S, Longitude: 175.314890\xF8"
                                     "E, Atitude: 60.10M"));
            EXPECT_EQ(row(7),
                      padded("Speed: 0.0\0m/h, Heading: 0.0\xF8, Above mean sea level: 23.70M"s));
            EXPECT_EQ(row(8), padded("PDOP: 1.8, HDOP: 1.1, VDOP: 1.5, Satellites in view: 0"));
            EXPECT_EQ(row(9), padded("Satellites navigation [8]: 17 28 6 1 30 20 26 13"));
            EXPECT_EQ(row(10),
                      padded("Satellite ID: 1, Elevation: 0\xF8, Azimuth: 0\xF8, SNR: 0dBHz"));
        });
    }

    ASSERT_TRUE(keyboard_push(27));
    EXPECT_EQ(program.finish(), 0);
    EXPECT_EQ(monitor_state.sentence_count, 8);
    EXPECT_EQ(cpu_stray_interrupts(), 0);
    // The line opened the source once the driver had programmed the UART,
    // and told it the format and the modem lines the driver set.
    EXPECT_EQ(receiver->opens(), 1);
    const std::vector<LineFormat> formats = receiver->formats();
    ASSERT_FALSE(formats.empty());
    EXPECT_EQ(formats.back().divisor, 12);
    EXPECT_EQ(formats.back().data_bits, 8);
    EXPECT_EQ(formats.back().parity, 'N');
    EXPECT_EQ(formats.back().stop_bits, 1);
    EXPECT_EQ(receiver->modem_lines().back(), (std::pair<bool, bool>{true, true}));
    // As the host does: the exit handlers while the PC still runs, then the line.
    machine_run_exit_handlers();
    lines_stop();
    EXPECT_FALSE(receiver->is_open()) << "the line closed its source";
    fresh_machine();
}

} // namespace
