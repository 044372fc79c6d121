// The whole entry, monitor_main, on the PC: the UART it programs, the
// vector and the interrupt controller, the ways a start ends, and a run fed
// through the UART's receiver until ESC.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <future>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "monitor/monitor.h"
#include "platform/pc/machine.h"
#include "platform/pc/pc_testing.h"
#include "platform/pc/uart.h"
#include "screen_support.h"
#include "serial/serial_driver.h"

using monitor_test::padded;
using monitor_test::row;

namespace {

using namespace std::chrono_literals;

constexpr int kEsc = 27;
constexpr std::uint8_t kPicMaskAtBoot = 0xB8;
const SerialConfig kCom1{0x3F8, 12, 9600, 0, 8, 1};

class Entry : public ::testing::Test {
  protected:
    void SetUp() override {
        monitor_test::reset_program_state();
        pc_reset(kPicMaskAtBoot);
        install_guard = 0x5A;
        old_vector = {};
        new_vector = {};
        saved_pic_mask = 0;
        serial_config = kCom1;
        com_number = 1;
        requested_baud = 9600;
        args_ = {"vandrel"};
        pc_trace_start();
    }

    void TearDown() override {
        machine_run_exit_handlers();
        pc_reset();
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

    static std::uint8_t pic_mask() { return port_in(0x21); }

    std::vector<std::string> args_;
    std::vector<char*> argv_;
};

struct PortCase {
    const char* name;
    std::vector<std::string> args;
    int com;     // the UART that is programmed
    int divisor; // 115200 / baud
    std::uint8_t mask_after_open;
    const char* port_line;
};

void PrintTo(const PortCase& c, std::ostream* os) {
    *os << c.name;
}

const PortCase kPortCases[] = {
    {"None", {}, 1, 12, 0xA8, "COM1, I/O base: 3F8h, Baudrate: 9600 initialized..."},
    {"Com2At4800",
     {"2", "4800", "1"},
     2,
     24,
     0xB0,
     "COM2, I/O base: 2F8h, Baudrate: 4800 initialized..."},
    {"Com3At115200",
     {"3", "115200", "0"},
     3,
     1,
     0xA8,
     "COM3, I/O base: 3E8h, Baudrate: 115200 initialized..."},
    {"Com4At50",
     {"4", "50", "0"},
     4,
     2304,
     0xB0,
     "COM4, I/O base: 2E8h, Baudrate: 50 initialized..."},
    {"Com5RunsOnCom1At9600",
     {"5", "4800", "0"},
     1,
     12,
     0xA8,
     "COM5, I/O base: 3F8h, Baudrate: 9600 initialized..."},
};

class Ports : public Entry, public ::testing::WithParamInterface<PortCase> {};

TEST_P(Ports, EscAfterTheStartLeavesThePortInstalledUntilTheExitHandlerRuns) {
    const PortCase& c = GetParam();
    args(c.args);
    ASSERT_TRUE(keyboard_push(kEsc));
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(row(3), padded(c.port_line));
    const Uart u = pc_uart_state(c.com);
    EXPECT_EQ(u.dll | (u.dlm << 8), c.divisor);
    EXPECT_EQ(u.lcr, 0x03); // 8N1
    EXPECT_EQ(u.mcr, 0x0F);
    EXPECT_EQ(u.ier, 0x01);
    EXPECT_EQ(pic_mask(), c.mask_after_open);
    EXPECT_EQ(pc_exit_handler_count(), 1);
    for (int other = 1; other <= 4; ++other) {
        if (other != c.com) {
            EXPECT_EQ(pc_uart_state(other).mcr, 0) << "COM" << other << " was touched";
        }
    }
    const VideoSnapshot s = video_snapshot();
    EXPECT_EQ(s.cursor_row, 22);
    EXPECT_EQ(s.cursor_column, 0);
    EXPECT_EQ(s.cursor_shape, kCursorUnderline);

    machine_run_exit_handlers();
    EXPECT_EQ(pc_uart_state(c.com).mcr, 0);
    EXPECT_EQ(pic_mask(), kPicMaskAtBoot);
}

INSTANTIATE_TEST_SUITE_P(Cases, Ports, ::testing::ValuesIn(kPortCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct EarlyEndCase {
    const char* name;
    std::vector<std::string> args;
    bool fail;
    PcService failing;
    int status;
    int exit_handlers; // registered by the time the start ended
    bool ports_touched;
    const char* row3;
    const char* row4;
};

void PrintTo(const EarlyEndCase& c, std::ostream* os) {
    *os << c.name;
}

const EarlyEndCase kEarlyEndCases[] = {
    {"SyntaxLine",
     {"1"},
     false,
     PcService::get_vector,
     0,
     0,
     false,
     "",
     "Syntax: VANDREL COM_port[1-4] baudrate[50-115200] timezone_offset[+-12]"},
    {"RefusedBaudZero",
     {"1", "0", "0"},
     false,
     PcService::get_vector,
     255,
     0,
     false,
     "COM1, I/O base: 3F8h, Baudrate: 0 ",
     "ERROR: baud rate 0 is not supported, use 50 to 115200"},
    {"RefusedBaudAbove",
     {"2", "230400", "0"},
     false,
     PcService::get_vector,
     255,
     0,
     false,
     "COM2, I/O base: 2F8h, Baudrate: 230400 ",
     "ERROR: baud rate 230400 is not supported, use 50 to 115200"},
    {"VectorNotRead",
     {},
     true,
     PcService::get_vector,
     255,
     0,
     true,
     "COM1, I/O base: 3F8h, Baudrate: 9600 ",
     "ERROR: cannot install UART receiver ISR..."},
    {"NoWrapper",
     {},
     true,
     PcService::wrapper_allocate,
     255,
     0,
     true,
     "COM1, I/O base: 3F8h, Baudrate: 9600 ",
     "ERROR: cannot install UART receiver ISR..."},
    {"VectorNotSet",
     {},
     true,
     PcService::set_vector,
     255,
     1,
     true,
     "COM1, I/O base: 3F8h, Baudrate: 9600 ",
     "ERROR: cannot install UART receiver ISR..."},
};

class EarlyEnd : public Entry, public ::testing::WithParamInterface<EarlyEndCase> {};

TEST_P(EarlyEnd, EndsBeforeTheLoop) {
    const EarlyEndCase& c = GetParam();
    args(c.args);
    if (c.fail) {
        pc_fail_next(c.failing);
    }
    ASSERT_TRUE(keyboard_push(kEsc)); // would end a loop at once; stays unread
    EXPECT_EQ(run(), c.status);
    EXPECT_EQ(row(3), padded(c.row3));
    EXPECT_EQ(row(4), padded(c.row4));
    EXPECT_EQ(pc_exit_handler_count(), c.exit_handlers);
    EXPECT_EQ(!pc_trace_take().empty(), c.ports_touched);
    EXPECT_EQ(install_guard == 0x5A, !c.ports_touched); // serial_open not even called
    EXPECT_NE(video_snapshot().cursor_shape, kCursorHidden);
    EXPECT_EQ(key_available(), 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, EarlyEnd, ::testing::ValuesIn(kEarlyEndCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The program on its own thread as the PC's CPU; this thread is the line,
// handing the UART one character at a time.
class Running : public Entry {
  protected:
    void start() {
        status_ = std::async(std::launch::async, [this] { return run(); });
        ASSERT_TRUE(wait_for([] { return video_snapshot().cursor_shape == kCursorHidden; }))
            << "the loop did not start";
    }

    // The next line only once the loop has taken the last: the program
    // holds one finished line at a time and drops what comes meanwhile.
    static bool receive(const char* line) {
        if (!wait_for([] { return line_ready.load() == 0; })) {
            return false;
        }
        for (const char* p = line; *p != '\0'; ++p) {
            pc_uart_receive(1, static_cast<std::uint8_t>(*p));
        }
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

TEST_F(Running, LinesThroughTheUartRedrawOnEveryEighthAndKeysAct) {
    start();
    EXPECT_EQ(row(3), padded("COM1, I/O base: 3F8h, Baudrate: 9600 initialized..."));
    for (int i = 0; i < 7; ++i) {
        ASSERT_TRUE(receive("$GPXYZ,1,2,3*50\r\n"));
    }
    ASSERT_TRUE(wait_for([] { return line_ready.load() == 0; }));
    EXPECT_EQ(row(5), padded(""));
    ASSERT_TRUE(receive("$GPXYZ,1,2,3*50\r\n"));
    ASSERT_TRUE(wait_for([] { return row(22).substr(0, 4) == "0102"; }));
    EXPECT_EQ(row(5).substr(0, 7), "UTC+0: ");

    ASSERT_TRUE(keyboard_push('-'));
    ASSERT_TRUE(keyboard_push('d'));
    for (int i = 0; i < 8; ++i) {
        ASSERT_TRUE(receive("$GPXYZ,1,2,3*50\r\n"));
    }
    ASSERT_TRUE(wait_for([] { return row(10).substr(0, 16) == "Satellite ID: 2,"; }));
    EXPECT_EQ(row(6).substr(0, 12), "Latitude: 0\xF8");

    ASSERT_TRUE(keyboard_push(kEsc));
    EXPECT_EQ(finish(), 0);
    EXPECT_EQ(monitor_state.sentence_count, 16);
    EXPECT_EQ(pc_stray_interrupts(), 0);
}

} // namespace
