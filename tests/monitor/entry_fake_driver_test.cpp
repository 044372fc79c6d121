// The whole entry, monitor_main, with the driver's serial_open standing in:
// what start-up hands the driver, the two ways a start ends, the loop until
// ESC and the way out.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <future>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "fake_serial_driver.h"
#include "monitor/monitor.h"
#include "platform/pc/machine.h"
#include "screen_support.h"

using monitor_test::padded;
using monitor_test::row;

namespace {

using namespace std::chrono_literals;

constexpr int kEsc = 27;
const SerialConfig kCom1{0x3F8, 12, 9600, 0, 8, 1};

class Entry : public ::testing::Test {
  protected:
    void SetUp() override {
        monitor_test::reset_program_state();
        serial_config = kCom1;
        com_number = 1;
        requested_baud = 9600;
        fake_driver = FakeDriver{};
        args_ = {"vandrel"};
    }

    void args(std::vector<std::string> more) {
        args_.insert(args_.end(), more.begin(), more.end());
    }

    int run() {
        argv_.clear();
        for (std::string& a : args_) {
            argv_.push_back(a.data());
        }
        argv_.push_back(nullptr);
        return monitor_main(static_cast<int>(args_.size()), argv_.data());
    }

    std::vector<std::string> args_;
    std::vector<char*> argv_;
};

TEST_F(Entry, EscEndsARunWithStatusZeroAndTheCursorBelowTheDisplay) {
    ASSERT_TRUE(keyboard_push(kEsc));
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(fake_driver.open_calls, 1);
    EXPECT_EQ(row(1), padded("Vandrel 1.1"));
    EXPECT_EQ(row(3), padded("COM1, I/O base: 3F8h, Baudrate: 9600 initialized..."));
    for (int r = 4; r <= 25; ++r) {
        EXPECT_EQ(row(r), padded("")) << "row " << r;
    }
    const VideoSnapshot s = video_snapshot();
    EXPECT_EQ(s.cursor_row, 22);
    EXPECT_EQ(s.cursor_column, 0);
    EXPECT_EQ(s.cursor_shape, kCursorUnderline);
}

TEST_F(Entry, TheDriverFindsTheSettingsFinalAndTheRecordsZeroed) {
    fix_state.utc_hour = 9;
    fix_state.sats[31].snr = 40;
    sentence_buffer.rx[0] = '$';
    sentence_buffer.work[255] = '\n';
    args({"2", "4800", "3"});
    ASSERT_TRUE(keyboard_push(kEsc));
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(fake_driver.config_at_open.io_base, 0x2F8);
    EXPECT_EQ(fake_driver.config_at_open.irq_vector, 11);
    EXPECT_EQ(fake_driver.config_at_open.baud, 4800U);
    EXPECT_EQ(fake_driver.config_at_open.parity, 0);
    EXPECT_EQ(fake_driver.config_at_open.data_bits, 8);
    EXPECT_EQ(fake_driver.config_at_open.stop_bits, 1);
    EXPECT_TRUE(fake_driver.fix_state_zero_at_open);
    EXPECT_TRUE(fake_driver.buffer_zero_at_open);
    EXPECT_EQ(monitor_state.tz_offset, 3);
}

struct EarlyEndCase {
    const char* name;
    std::vector<std::string> args;
    int open_result;
    int status;
    int open_calls;
    const char* row3;
    const char* row4;
};

void PrintTo(const EarlyEndCase& c, std::ostream* os) {
    *os << c.name;
}

const EarlyEndCase kEarlyEndCases[] = {
    {"SyntaxLineTouchesNoPort",
     {"1"},
     0,
     0,
     0,
     "",
     "Syntax: VANDREL COM_port[1-4] baudrate[50-115200] timezone_offset[+-12]"},
    {"RefusedBaudTouchesNoPort",
     {"1", "0", "0"},
     0,
     255,
     0,
     "COM1, I/O base: 3F8h, Baudrate: 0 ",
     "ERROR: baud rate 0 is not supported, use 50 to 115200"},
    {"VectorNotRead",
     {},
     -1,
     255,
     1,
     "COM1, I/O base: 3F8h, Baudrate: 9600 ",
     "ERROR: cannot install UART receiver ISR..."},
    {"NoWrapper",
     {},
     -2,
     255,
     1,
     "COM1, I/O base: 3F8h, Baudrate: 9600 ",
     "ERROR: cannot install UART receiver ISR..."},
    {"VectorNotSet",
     {"3", "4800"},
     -3,
     255,
     1,
     "COM3, I/O base: 3E8h, Baudrate: 4800 ",
     "ERROR: cannot install UART receiver ISR..."},
    {"AnyOtherFailure",
     {},
     7,
     255,
     1,
     "COM1, I/O base: 3F8h, Baudrate: 9600 ",
     "ERROR: cannot install UART receiver ISR..."},
};

class EarlyEnd : public Entry, public ::testing::WithParamInterface<EarlyEndCase> {};

TEST_P(EarlyEnd, EndsBeforeTheLoop) {
    const EarlyEndCase& c = GetParam();
    args(c.args);
    fake_driver.open_result = c.open_result;
    // A key that would end the loop at once: it must still be waiting after.
    ASSERT_TRUE(keyboard_push(kEsc));
    EXPECT_EQ(run(), c.status);
    EXPECT_EQ(fake_driver.open_calls, c.open_calls);
    EXPECT_EQ(row(3), padded(c.row3));
    EXPECT_EQ(row(4), padded(c.row4));
    EXPECT_NE(video_snapshot().cursor_shape, kCursorHidden);
    EXPECT_EQ(key_available(), 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, EarlyEnd, ::testing::ValuesIn(kEarlyEndCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A run as the PC makes it: the program on its own thread, lines arriving
// from the receive side one at a time, keys from the keyboard.
class Running : public Entry {
  protected:
    void start() {
        status_ = std::async(std::launch::async, [this] { return run(); });
        ASSERT_TRUE(wait_for([] { return video_snapshot().cursor_shape == kCursorHidden; }))
            << "the loop did not start";
    }

    // As the receive interrupt: the line's bytes, then the event that wakes
    // an idle CPU. The next line waits until the loop has taken this one.
    static bool receive(const char* line) {
        if (!wait_for([] { return line_ready.load() == 0; })) {
            return false;
        }
        for (const char* p = line; *p != '\0'; ++p) {
            rx_accept_byte(static_cast<std::uint8_t>(*p));
        }
        machine_post_event();
        return true;
    }

    template <typename Condition>
    static bool wait_for(Condition done) {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }

    int finish() {
        if (status_.wait_for(10s) != std::future_status::ready) {
            ADD_FAILURE() << "the program did not end";
            std::abort(); // a loop that never ends cannot be joined
        }
        return status_.get();
    }

    std::future<int> status_;
};

TEST_F(Running, LinesRedrawOnTheEighthAndKeysAct) {
    start();
    EXPECT_EQ(row(3), padded("COM1, I/O base: 3F8h, Baudrate: 9600 initialized..."));
    for (int i = 0; i < 8; ++i) {
        ASSERT_TRUE(receive("$GPXYZ,1,2,3*50\r\n"));
    }
    ASSERT_TRUE(wait_for([] { return row(22).substr(0, 4) == "0102"; }));
    EXPECT_EQ(row(5).substr(0, 7), "UTC+0: ");

    ASSERT_TRUE(keyboard_push('+'));
    ASSERT_TRUE(keyboard_push('d'));
    for (int i = 0; i < 8; ++i) {
        ASSERT_TRUE(receive("$GPXYZ,1,2,3*50\r\n"));
    }
    ASSERT_TRUE(wait_for([] { return row(10).substr(0, 16) == "Satellite ID: 2,"; }));
    EXPECT_EQ(row(5).substr(0, 7), "UTC+1: ");
    EXPECT_EQ(row(6).substr(0, 12), "Latitude: 0\xF8");

    ASSERT_TRUE(keyboard_push(kEsc));
    EXPECT_EQ(finish(), 0);
    EXPECT_EQ(monitor_state.sentence_count, 16);
    const VideoSnapshot s = video_snapshot();
    EXPECT_EQ(s.cursor_row, 22);
    EXPECT_EQ(s.cursor_shape, kCursorUnderline);
}

} // namespace
