// The whole program on the PC: a receiver's capture on COM1's line, paced by
// the line thread at the rate the driver programmed, delivered through the
// UART's interrupt, decoded and drawn, until ESC.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "monitor/monitor.h"
#include "platform/host/host.h"
#include "platform/host/line.h"
#include "platform/host/source.h"
#include "platform/pc/machine.h"
#include "platform/pc/pc_testing.h"
#include "screen_support.h"
#include "serial/serial_driver.h"

// No source here fails to open; should one, the test ends loudly.
void host_fail(const std::string& message) {
    std::fprintf(stderr, "host_fail: %s\n", message.c_str());
    std::abort();
}
void host_note(const std::string&) {}

using monitor_test::padded;
using monitor_test::row;

namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;

std::string captures_dir() {
    if (const char* dir = std::getenv("VANDREL_CAPTURES_DIR")) {
        return dir;
    }
    return VANDREL_CAPTURES_DIR;
}

// The first sentences of a capture, as the receiver sent them, line ends
// included; the capture's own header lines left out.
std::vector<std::uint8_t> capture_start(const std::string& path, int sentences) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes;
    std::string line;
    while (sentences > 0 && std::getline(in, line)) {
        if (line.starts_with("#")) {
            continue;
        }
        line += '\n';
        bytes.insert(bytes.end(), line.begin(), line.end());
        --sentences;
    }
    return bytes;
}

// Bytes once, then a quiet line.
class ReplaySource final : public Source {
  public:
    explicit ReplaySource(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
    const std::string& name() const override { return name_; }
    std::string open() override { return {}; }
    void close() override {}
    long read(std::span<std::uint8_t> buffer, int wake_fd,
              std::chrono::milliseconds timeout) override {
        if (next_ < bytes_.size()) {
            const std::size_t n = std::min(buffer.size(), bytes_.size() - next_);
            std::copy_n(bytes_.begin() + static_cast<long>(next_), n, buffer.begin());
            next_ += n;
            return static_cast<long>(n);
        }
        pollfd wake{wake_fd, POLLIN, 0};
        ::poll(&wake, 1, static_cast<int>(timeout.count()));
        return 0;
    }

  private:
    std::string name_ = "replay";
    std::vector<std::uint8_t> bytes_;
    std::size_t next_ = 0;
};

template <typename Condition>
bool wait_for(Condition done) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

TEST(Program, CaptureOnComOneUntilEsc) {
    const std::string path = captures_dir() + "/bu353s4.log";
    std::vector<std::uint8_t> bytes = capture_start(path, 8);
    if (bytes.empty()) {
        FAIL() << path << " is missing: the captures belong in tests/data/captures";
    }
    monitor_test::reset_program_state();
    pc_reset();
    line_attach(1, std::make_unique<ReplaySource>(std::move(bytes)));
    lines_start();

    std::string name = "vandrel";
    char* argv[] = {name.data(), nullptr};
    auto status = std::async(std::launch::async, [&argv] { return monitor_main(1, argv); });

    const bool drawn = wait_for([] { return row(22).starts_with("0102"); });
    EXPECT_TRUE(drawn) << "no redraw after eight lines";
    if (drawn) {
        EXPECT_EQ(row(3), padded("COM1, I/O base: 3F8h, Baudrate: 9600 initialized..."));
        EXPECT_EQ(row(4), padded(""));
        EXPECT_EQ(row(5), padded("UTC+0: 3:07:21, 31.12.2014, Fix: 1 (valid), Fix mode: 3D"));
        EXPECT_EQ(row(6), padded("Latitude: 37.784793\xF8S, Longitude: 175.314890\xF8"
                                 "E, Atitude: 60.10M"));
        EXPECT_EQ(row(7),
                  padded("Speed: 0.0\0m/h, Heading: 0.0\xF8, Above mean sea level: 23.70M"s));
        EXPECT_EQ(row(8), padded("PDOP: 1.8, HDOP: 1.1, VDOP: 1.5, Satellites in view: 0"));
        EXPECT_EQ(row(9), padded("Satellites navigation [8]: 17 28 6 1 30 20 26 13"));
        EXPECT_EQ(row(10), padded("Satellite ID: 1, Elevation: 0\xF8, Azimuth: 0\xF8, SNR: 0dBHz"));
    }

    ASSERT_TRUE(keyboard_push(27));
    if (status.wait_for(20s) != std::future_status::ready) {
        ADD_FAILURE() << "the program did not end after ESC";
        std::abort(); // a loop that never ends cannot be joined
    }
    EXPECT_EQ(status.get(), 0);
    EXPECT_EQ(monitor_state.sentence_count, 8);
    EXPECT_EQ(pc_stray_interrupts(), 0);
    // As the host does: the exit handlers while the PC still runs, then the line.
    machine_run_exit_handlers();
    lines_stop();
}

} // namespace
