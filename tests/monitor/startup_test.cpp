// Start-up: the start-up lines, the command line, the port settings and the
// time-zone offset, up to the installation of the receiver.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "monitor/command_line.h"
#include "monitor/main_loop.h"
#include "monitor/monitor.h"
#include "monitor/serial_config.h"
#include "tests/monitor/screen_support.h"
#include "tests/support/machine.h"

using monitor_test::padded;
using monitor_test::row;

namespace {

const SerialConfig kCom1{0x3F8, 12, 9600, 0, 8, 1};

class Startup : public ::testing::Test {
  protected:
    void SetUp() override { fresh_machine(); }

    // The program's name, then the arguments.
    static int start(std::vector<std::string> args) {
        args.insert(args.begin(), "vandrel");
        std::vector<char*> argv;
        argv.reserve(args.size() + 1);
        for (std::string& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        return monitor_start(static_cast<int>(args.size()), argv.data());
    }
};

TEST_F(Startup, BannerAndBuildLine) {
    console_write("left from before");
    ASSERT_EQ(start({}), kStartContinue);
    EXPECT_EQ(row(1), padded("Vandrel 1.1"));
    const std::string build = row(2);
    // Version, then hh:mm:ss, then "Mmm dd yyyy" with a blank before a
    // single-digit day.
    static const std::regex form(
        R"(Compiled by GCC (.+) at ([01]\d|2[0-3]):[0-5]\d:[0-5]\d, )"
        R"((Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) ( [1-9]|[12]\d|3[01]) \d{4} *)");
    std::smatch match;
    ASSERT_TRUE(std::regex_match(build, match, form)) << build;
    EXPECT_EQ(match[1].str(), __VERSION__);
}

TEST_F(Startup, ScreenAfterAStartHoldsThreeLinesAndNothingBelow) {
    ASSERT_EQ(start({}), kStartContinue);
    EXPECT_EQ(row(3), padded("COM1, I/O base: 3F8h, Baudrate: 9600 "));
    const VideoMemory s = video_snapshot();
    EXPECT_EQ(s.cursor_row, 2);     // the port line goes on with "initialized..."
    EXPECT_EQ(s.cursor_column, 37); // after the closing space
    for (int r = 4; r <= 25; ++r) {
        EXPECT_EQ(row(r), padded("")) << "row " << r;
    }
}

TEST_F(Startup, ZeroesTheFixStateAndBothHalvesOfTheSentenceBuffer) {
    fix_state.utc_hour = 12;
    fix_state.sats[31].snr = 40;
    fix_state.lat_fraction_digits = 4;
    sentence_buffer.rx[0] = '$';
    sentence_buffer.work[255] = 'x';
    ASSERT_EQ(start({"2", "4800", "1"}), kStartContinue);
    const FixState zero{};
    EXPECT_EQ(fix_state.utc_hour, zero.utc_hour);
    EXPECT_EQ(fix_state.sats[31].snr, 0);
    EXPECT_EQ(fix_state.lat_fraction_digits, 0);
    EXPECT_EQ(sentence_buffer.rx[0], 0);
    EXPECT_EQ(sentence_buffer.work[255], 0);
}

TEST_F(Startup, OneArgumentWritesTheSyntaxLineAndEnds) {
    fix_state.utc_hour = 7;
    EXPECT_EQ(start({"2"}), 0);
    EXPECT_EQ(row(3), padded(""));
    EXPECT_EQ(row(4),
              padded("Syntax: VANDREL COM_port[1-4] baudrate[50-115200] timezone_offset[+-12]"));
    EXPECT_EQ(row(5), padded(""));
    // Not looked at: nothing was applied, nothing zeroed.
    EXPECT_EQ(com_number, 1);
    EXPECT_EQ(serial_config.io_base, 0x3F8);
    EXPECT_EQ(fix_state.utc_hour, 7);
}

struct ArgumentCase {
    const char* name;
    std::vector<std::string> args;
    const char* port_line;
    SerialConfig config;
    std::int8_t tz_offset;
};

void PrintTo(const ArgumentCase& c, std::ostream* os) {
    *os << c.name;
}

const ArgumentCase kArgumentCases[] = {
    {"None", {}, "COM1, I/O base: 3F8h, Baudrate: 9600 ", kCom1, 0},
    {"TwoKeepTheOffset",
     {"2", "4800"},
     "COM2, I/O base: 2F8h, Baudrate: 4800 ",
     {0x2F8, 11, 4800, 0, 8, 1},
     0},
    {"Three",
     {"3", "19200", "-5"},
     "COM3, I/O base: 3E8h, Baudrate: 19200 ",
     {0x3E8, 12, 19200, 0, 8, 1},
     -5},
    {"Com4",
     {"4", "115200", "12"},
     "COM4, I/O base: 2E8h, Baudrate: 115200 ",
     {0x2E8, 11, 115200, 0, 8, 1},
     12},
    {"Com1Explicit",
     {"1", "50", "0"},
     "COM1, I/O base: 3F8h, Baudrate: 50 ",
     {0x3F8, 12, 50, 0, 8, 1},
     0},
    {"ArgumentsAfterTheThirdIgnored",
     {"1", "9600", "3", "99", "x"},
     "COM1, I/O base: 3F8h, Baudrate: 9600 ",
     kCom1,
     3},
    {"Com5RunsOnCom1", {"5", "4800", "1"}, "COM5, I/O base: 3F8h, Baudrate: 9600 ", kCom1, 1},
    {"Com0RunsOnCom1", {"0", "4800"}, "COM0, I/O base: 3F8h, Baudrate: 9600 ", kCom1, 0},
    {"ComWordIsZero", {"two", "4800"}, "COM0, I/O base: 3F8h, Baudrate: 9600 ", kCom1, 0},
    {"NegativeComShownUnsigned",
     {"-1", "4800"},
     "COM4294967295, I/O base: 3F8h, Baudrate: 9600 ",
     kCom1,
     0},
    {"HugeComClampedTo32Bits",
     {"99999999999", "4800"},
     "COM2147483647, I/O base: 3F8h, Baudrate: 9600 ",
     kCom1,
     0},
    // The requested rate is ignored without a row, so it is not refused either.
    {"Com5IgnoresARefusedRate", {"5", "0"}, "COM5, I/O base: 3F8h, Baudrate: 9600 ", kCom1, 0},
    {"BaudWithTrailingLetters",
     {"2", "4800baud"},
     "COM2, I/O base: 2F8h, Baudrate: 4800 ",
     {0x2F8, 11, 4800, 0, 8, 1},
     0},
    {"LeadingBlanksAndSign",
     {"  +2", " 38400", " +7"},
     "COM2, I/O base: 2F8h, Baudrate: 38400 ",
     {0x2F8, 11, 38400, 0, 8, 1},
     7},
    {"Offset200IsMinus56",
     {"1", "9600", "200"},
     "COM1, I/O base: 3F8h, Baudrate: 9600 ",
     kCom1,
     -56},
    {"OffsetMinus200IsPlus56",
     {"1", "9600", "-200"},
     "COM1, I/O base: 3F8h, Baudrate: 9600 ",
     kCom1,
     56},
    {"Offset1000IsMinus24",
     {"1", "9600", "1000"},
     "COM1, I/O base: 3F8h, Baudrate: 9600 ",
     kCom1,
     -24},
    {"OffsetWordIsZero", {"1", "9600", "east"}, "COM1, I/O base: 3F8h, Baudrate: 9600 ", kCom1, 0},
};

class Arguments : public Startup, public ::testing::WithParamInterface<ArgumentCase> {};

TEST_P(Arguments, SetThePortAndTheOffset) {
    const ArgumentCase& c = GetParam();
    ASSERT_EQ(start(c.args), kStartContinue);
    EXPECT_EQ(row(3), padded(c.port_line));
    EXPECT_EQ(serial_config.io_base, c.config.io_base);
    EXPECT_EQ(serial_config.irq_vector, c.config.irq_vector);
    EXPECT_EQ(serial_config.baud, c.config.baud);
    EXPECT_EQ(serial_config.parity, c.config.parity);
    EXPECT_EQ(serial_config.data_bits, c.config.data_bits);
    EXPECT_EQ(serial_config.stop_bits, c.config.stop_bits);
    EXPECT_EQ(monitor_state.tz_offset, c.tz_offset);
}

INSTANTIATE_TEST_SUITE_P(Cases, Arguments, ::testing::ValuesIn(kArgumentCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Startup, EveryRowSetsTheLineTo8N1) {
    for (const ComPortRow& port : com_port_table) {
        serial_config = SerialConfig{0, 0, 0, 7, 5, 2};
        com_port_apply(port.number, 2400);
        EXPECT_EQ(serial_config.io_base, port.io_base);
        EXPECT_EQ(serial_config.irq_vector, port.irq_vector);
        EXPECT_EQ(serial_config.baud, 2400U);
        EXPECT_EQ(serial_config.parity, 0);
        EXPECT_EQ(serial_config.data_bits, 8);
        EXPECT_EQ(serial_config.stop_bits, 1);
    }
}

struct RefusedCase {
    const char* name;
    const char* baud;
    const char* port_line;
    const char* error;
};

void PrintTo(const RefusedCase& c, std::ostream* os) {
    *os << c.name;
}

const RefusedCase kRefusedCases[] = {
    {"Zero", "0", "COM1, I/O base: 3F8h, Baudrate: 0 ",
     "ERROR: baud rate 0 is not supported, use 50 to 115200"},
    {"Word", "fast", "COM1, I/O base: 3F8h, Baudrate: 0 ",
     "ERROR: baud rate 0 is not supported, use 50 to 115200"},
    {"Negative", "-9600", "COM1, I/O base: 3F8h, Baudrate: 4294957696 ",
     "ERROR: baud rate -9600 is not supported, use 50 to 115200"},
    {"JustBelow", "49", "COM1, I/O base: 3F8h, Baudrate: 49 ",
     "ERROR: baud rate 49 is not supported, use 50 to 115200"},
    {"JustAbove", "115201", "COM1, I/O base: 3F8h, Baudrate: 115201 ",
     "ERROR: baud rate 115201 is not supported, use 50 to 115200"},
    {"Huge", "99999999999", "COM1, I/O base: 3F8h, Baudrate: 2147483647 ",
     "ERROR: baud rate 2147483647 is not supported, use 50 to 115200"},
    {"HugeNegative", "-99999999999", "COM1, I/O base: 3F8h, Baudrate: 2147483648 ",
     "ERROR: baud rate -2147483648 is not supported, use 50 to 115200"},
};

class RefusedBaud : public Startup, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedBaud, EndsWith255UnderThePortLine) {
    const RefusedCase& c = GetParam();
    fix_state.utc_hour = 5;
    EXPECT_EQ(start({"1", c.baud, "2"}), 255);
    EXPECT_EQ(row(3), padded(c.port_line));
    EXPECT_EQ(row(4), padded(c.error));
    // The message is whole: the cursor waits at the start of the next row.
    const VideoMemory s = video_snapshot();
    EXPECT_EQ(s.cursor_row, 4);
    EXPECT_EQ(s.cursor_column, 0);
    EXPECT_EQ(fix_state.utc_hour, 5); // it ended before the start-up went on
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedBaud, ::testing::ValuesIn(kRefusedCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Startup, RangeOfRates) {
    EXPECT_FALSE(baud_supported(49));
    EXPECT_TRUE(baud_supported(50));
    EXPECT_TRUE(baud_supported(115200));
    EXPECT_FALSE(baud_supported(115201));
}

struct NumberCase {
    const char* name;
    const char* text;
    std::int32_t value;
};

void PrintTo(const NumberCase& c, std::ostream* os) {
    *os << c.name;
}

const NumberCase kNumberCases[] = {
    {"Plain", "4800", 4800},
    {"TrailingLetters", "4800bps", 4800},
    {"LeadingWhiteSpace", " \t\n12", 12},
    {"Plus", "+3", 3},
    {"Minus", "-12", -12},
    {"Word", "abc", 0},
    {"Empty", "", 0},
    {"SignAlone", "-", 0},
    {"SpaceAfterSign", "- 5", 0},
    {"TwoSigns", "+-5", 0},
    {"Hex", "0x10", 0},
    {"LeadingZeros", "007", 7},
    {"Max", "2147483647", 2147483647},
    {"AboveMax", "2147483648", 2147483647},
    {"Min", "-2147483648", -2147483647 - 1},
    {"BelowMin", "-2147483649", -2147483647 - 1},
    {"FarBeyondLong", "123456789012345678901234567890", 2147483647},
};

class Number : public ::testing::TestWithParam<NumberCase> {};

TEST_P(Number, Converts) {
    EXPECT_EQ(command_line_number(GetParam().text), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(Cases, Number, ::testing::ValuesIn(kNumberCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
