// The whole entry, monitor_main, on the PC: the UART it programs, the
// vector and the interrupt controller, the ways a start ends, and a run on
// a CPU thread of its own, its COM1 wired to the tests' fake source and
// served from the host's halt, until ESC.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "monitor/monitor.h"
#include "platform/host/line.h"
#include "platform/pc/cpu.h"
#include "platform/pc/devices_lock.h"
#include "platform/pc/machine.h"
#include "platform/pc/uart.h"
#include "serial/serial_driver.h"
#include "tests/monitor/screen_support.h"
#include "tests/support/fake_source.h"
#include "tests/support/machine.h"
#include "tests/support/program_thread.h"

using monitor_test::padded;
using monitor_test::row;

namespace {

constexpr int kEsc = 27;
constexpr std::uint8_t kPicMaskAtBoot = 0xB8;

class Entry : public ::testing::Test {
  protected:
    void SetUp() override {
        fresh_machine(kPicMaskAtBoot);
        args_ = {"vandrel"};
        trace_start();
    }

    void TearDown() override {
        machine_run_exit_handlers();
        fresh_machine();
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

    static Uart uart(int com) {
        const DevicesHeld held;
        return uart_state(com);
    }

    // The exit handlers, run as at the program's end: how many times they
    // closed the port (each close frees the driver's wrapper).
    static long closes_at_exit() {
        trace_take();
        machine_run_exit_handlers();
        const std::vector<std::string> trace = trace_take();
        return std::count_if(trace.begin(), trace.end(), [](const std::string& line) {
            return line.starts_with("wrapper_free");
        });
    }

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
    const Uart u = uart(c.com);
    EXPECT_EQ(u.dll | (u.dlm << 8), c.divisor);
    EXPECT_EQ(u.lcr, 0x03); // 8N1
    EXPECT_EQ(u.mcr, 0x0F);
    EXPECT_EQ(u.ier, 0x01);
    EXPECT_EQ(pic_mask(), c.mask_after_open);
    for (int other = 1; other <= 4; ++other) {
        if (other != c.com) {
            EXPECT_EQ(uart(other).mcr, 0) << "COM" << other << " was touched";
        }
    }
    const VideoMemory s = video_snapshot();
    EXPECT_EQ(s.cursor_row, 22);
    EXPECT_EQ(s.cursor_column, 0);
    EXPECT_EQ(s.cursor_shape, kCursorUnderline);

    EXPECT_EQ(closes_at_exit(), 1);
    EXPECT_EQ(uart(c.com).mcr, 0);
    EXPECT_EQ(pic_mask(), kPicMaskAtBoot);
}

INSTANTIATE_TEST_SUITE_P(Cases, Ports, ::testing::ValuesIn(kPortCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct EarlyEndCase {
    const char* name;
    std::vector<std::string> args;
    bool fail;
    bool ports_touched;
    DpmiService failing;
    int status;
    long exit_handlers; // registered by the time the start ended
    const char* row3;
    const char* row4;
};

void PrintTo(const EarlyEndCase& c, std::ostream* os) {
    *os << c.name;
}

// fail, ports_touched, failing, status, exit_handlers, row 3, row 4
const EarlyEndCase kEarlyEndCases[] = {
    {"SyntaxLine",
     {"1"},
     false,
     false,
     DpmiService::get_vector,
     0,
     0,
     "",
     "Syntax: VANDREL COM_port[1-4] baudrate[50-115200] timezone_offset[+-12]"},
    {"RefusedBaudZero",
     {"1", "0", "0"},
     false,
     false,
     DpmiService::get_vector,
     255,
     0,
     "COM1, I/O base: 3F8h, Baudrate: 0 ",
     "ERROR: baud rate 0 is not supported, use 50 to 115200"},
    {"RefusedBaudAbove",
     {"2", "230400", "0"},
     false,
     false,
     DpmiService::get_vector,
     255,
     0,
     "COM2, I/O base: 2F8h, Baudrate: 230400 ",
     "ERROR: baud rate 230400 is not supported, use 50 to 115200"},
    {"VectorNotRead",
     {},
     true,
     true,
     DpmiService::get_vector,
     255,
     0,
     "COM1, I/O base: 3F8h, Baudrate: 9600 ",
     "ERROR: cannot install UART receiver ISR..."},
    {"NoWrapper",
     {},
     true,
     true,
     DpmiService::wrapper_allocate,
     255,
     0,
     "COM1, I/O base: 3F8h, Baudrate: 9600 ",
     "ERROR: cannot install UART receiver ISR..."},
    {"VectorNotSet",
     {},
     true,
     true,
     DpmiService::set_vector,
     255,
     1,
     "COM1, I/O base: 3F8h, Baudrate: 9600 ",
     "ERROR: cannot install UART receiver ISR..."},
};

class EarlyEnd : public Entry, public ::testing::WithParamInterface<EarlyEndCase> {};

TEST_P(EarlyEnd, EndsBeforeTheLoop) {
    const EarlyEndCase& c = GetParam();
    args(c.args);
    if (c.fail) {
        fail_next(c.failing);
    }
    ASSERT_TRUE(keyboard_push(kEsc)); // would end a loop at once; stays unread
    EXPECT_EQ(run(), c.status);
    EXPECT_EQ(row(3), padded(c.row3));
    EXPECT_EQ(row(4), padded(c.row4));
    EXPECT_EQ(!trace_take().empty(), c.ports_touched);
    EXPECT_EQ(install_guard == 0x5A, !c.ports_touched); // serial_open not even called
    EXPECT_NE(video_snapshot().cursor_shape, kCursorHidden);
    EXPECT_EQ(key_available(), 1);
    EXPECT_EQ(closes_at_exit(), c.exit_handlers);
}

INSTANTIATE_TEST_SUITE_P(Cases, EarlyEnd, ::testing::ValuesIn(kEarlyEndCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The program on a CPU thread of its own, COM1 wired to the fake source,
// which this thread feeds: the CPU thread reads it when it halts and hands
// the UART one character at a time, a pass of the program between any two.
class Running : public Entry {
  protected:
    void SetUp() override {
        Entry::SetUp();
        auto source = std::make_unique<FakeSource>(LineTiming::serial, "fake://receiver");
        receiver_ = source->state();
        line_attach(1, std::move(source));
    }

    void TearDown() override {
        Entry::TearDown();
        lines_stop();
    }

    void start() {
        program_ = std::make_unique<ProgramThread>(args_);
        ASSERT_TRUE(ProgramThread::wait_for([] {
            return video_memory.cursor_shape == kCursorHidden;
        })) << "the loop did not start";
    }

    void receive(const std::string& lines) { receiver_->push(lines); }

    static std::string lines(int count) {
        std::string text;
        for (int i = 0; i < count; ++i) {
            text += "$GPXYZ,1,2,3*50\r\n";
        }
        return text;
    }

    std::shared_ptr<FakeSource::State> receiver_;
    std::unique_ptr<ProgramThread> program_;
};

TEST_F(Running, LinesThroughTheUartRedrawOnEveryEighthAndKeysAct) {
    start();
    EXPECT_EQ(ProgramThread::observe([] { return row(3); }),
              padded("COM1, I/O base: 3F8h, Baudrate: 9600 initialized..."));
    receive(lines(7));
    ASSERT_TRUE(ProgramThread::wait_for([] { return monitor_state.sentence_count == 7; }));
    EXPECT_EQ(ProgramThread::observe([] { return row(5); }), padded("")) << "no redraw yet";
    receive(lines(1));
    ASSERT_TRUE(ProgramThread::wait_for([] { return row(22).substr(0, 4) == "0102"; }));
    EXPECT_EQ(ProgramThread::observe([] { return row(5).substr(0, 7); }), "UTC+0: ");

    ASSERT_TRUE(keyboard_push('-'));
    ASSERT_TRUE(keyboard_push('d'));
    receive(lines(8));
    ASSERT_TRUE(
        ProgramThread::wait_for([] { return row(10).substr(0, 16) == "Satellite ID: 2,"; }));
    EXPECT_EQ(ProgramThread::observe([] { return row(6).substr(0, 12); }), "Latitude: 0\xF8");

    ASSERT_TRUE(keyboard_push(kEsc));
    EXPECT_EQ(program_->finish(), 0);
    EXPECT_EQ(monitor_state.sentence_count, 16) << "a line lost on the way";
    EXPECT_EQ(cpu_stray_interrupts(), 0);
    EXPECT_EQ(receiver_->opens(), 1);
    EXPECT_EQ(receiver_->taken(), lines(16).size());
}

// Lines that come all at once are not lost: the CPU thread hands over one
// character and lets the program run a pass before the next, so the loop
// takes each finished line before the next one starts.
TEST_F(Running, LinesThatComeAllAtOnceAreAllTaken) {
    start();
    receive(lines(40));
    ASSERT_TRUE(ProgramThread::wait_for([] { return monitor_state.sentence_count == 40; }))
        << ProgramThread::observe([] { return monitor_state.sentence_count; }) << " lines taken";
    ASSERT_TRUE(keyboard_push(kEsc));
    EXPECT_EQ(program_->finish(), 0);
    EXPECT_EQ(monitor_state.sentence_count, 40);
    EXPECT_EQ(uart(1).lsr & kLsrOverrun, 0) << "a character overwritten before it was read";
}

} // namespace
