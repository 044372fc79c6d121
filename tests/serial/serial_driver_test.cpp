// The UART driver on the PC's models: what serial_open programs and the
// exit handler undoes, port by port; what a failed step leaves; the
// handler's reads and EOI; bytes through the installed wrapper.
#include "serial/serial_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "monitor/serial_config.h"
#include "platform/pc/cpu.h"
#include "platform/pc/devices_lock.h"
#include "platform/pc/machine.h"
#include "platform/pc/pc.h"
#include "platform/pc/port_bus.h"
#include "platform/pc/uart.h"
#include "serial/line_assembler.h"
#include "tests/support/machine.h"

namespace {

using Trace = std::vector<std::string>;

constexpr SerialConfig kCom1At9600{0x3F8, 0x0C, 9600, 0, 8, 1};
constexpr SerialConfig kCom2At115200{0x2F8, 0x0B, 115200, 0, 8, 1};

// Service lines without their handler addresses, which are checked apart.
Trace without_addresses(const Trace& trace) {
    Trace out;
    for (const std::string& line : trace) {
        std::istringstream words(line);
        std::string name;
        std::string arg;
        words >> name;
        std::string kept = name;
        if (name == "in" || name == "out") {
            kept = line;
        } else {
            if (name != "wrapper_allocate" && name != "wrapper_free" && words >> arg) {
                kept += " " + arg; // the vector
            }
            if (line.ends_with(" failed")) {
                kept += " failed";
            }
        }
        out.push_back(kept);
    }
    return out;
}

Trace concat(std::initializer_list<Trace> parts) {
    Trace all;
    for (const Trace& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// A fresh PC, the driver as at program start, and the trace running; with
// `com1` standing in for COM1's UART, behind the trace.
void fresh_start(const SerialConfig& config, std::uint8_t pic_mask, PortDevice* com1 = nullptr) {
    fresh_machine(pic_mask);
    serial_config = config;
    if (com1 != nullptr) {
        const DevicesHeld held;
        port_bus_attach(0x3F8, 8, com1);
    }
    trace_start();
}

Uart state(int com) {
    const DevicesHeld held;
    return uart_state(com);
}

// The exit handlers, run as at the program's end: what they did.
Trace run_exit_handlers() {
    trace_take();
    machine_run_exit_handlers();
    return trace_take();
}

// How many times the driver's exit handler ran: each run frees the wrapper.
std::size_t closes(const Trace& trace) {
    return static_cast<std::size_t>(
        std::count_if(trace.begin(), trace.end(),
                      [](const std::string& line) { return line.starts_with("wrapper_free"); }));
}

class SerialDriverTest : public ::testing::Test {
  protected:
    void TearDown() override { fresh_machine(); }
};

struct OpenCase {
    const char* name;
    SerialConfig config;
    std::uint8_t pic_mask;
    Trace open;  // after get_vector and wrapper_allocate
    Trace close; // the exit handler's
};

TEST_F(SerialDriverTest, OpenProgramsThePortAndCloseUndoesIt) {
    const OpenCase cases[] = {
        {"COM1 at 9600",
         kCom1At9600,
         0xB8,
         {"out 3FB 83", "out 3F8 0C", "out 3F9 00", "in 3FB 83", "out 3FB 03", "out 3FE 00",
          "out 3FC 0F", "out 3F9 01", "set_vector 0C", "in 21 B8", "out 21 A8"},
         {"set_vector 0C", "wrapper_free", "out 20 00", "out 21 B8", "out 3F9 00", "out 3FA 00",
          "out 3FB 03", "out 3FC 00"}},
        {"COM2 at 115200",
         kCom2At115200,
         0xB8,
         {"out 2FB 83", "out 2F8 01", "out 2F9 00", "in 2FB 83", "out 2FB 03", "out 2FE 00",
          "out 2FC 0F", "out 2F9 01", "set_vector 0B", "in 21 B8", "out 21 B0"},
         {"set_vector 0B", "wrapper_free", "out 20 00", "out 21 B8", "out 2F9 00", "out 2FA 00",
          "out 2FB 03", "out 2FC 00"}},
        {"50 baud: divisor 2304",
         {0x3F8, 0x0C, 50, 0, 8, 1},
         0xB8,
         {"out 3FB 83", "out 3F8 00", "out 3F9 09", "in 3FB 83", "out 3FB 03", "out 3FE 00",
          "out 3FC 0F", "out 3F9 01", "set_vector 0C", "in 21 B8", "out 21 A8"},
         {"set_vector 0C", "wrapper_free", "out 20 00", "out 21 B8", "out 3F9 00", "out 3FA 00",
          "out 3FB 03", "out 3FC 00"}},
        {"250 baud: the remainder dropped, divisor 460 (0x1CC), not 461",
         {0x3F8, 0x0C, 250, 0, 8, 1},
         0xB8,
         {"out 3FB 83", "out 3F8 CC", "out 3F9 01", "in 3FB 83", "out 3FB 03", "out 3FE 00",
          "out 3FC 0F", "out 3F9 01", "set_vector 0C", "in 21 B8", "out 21 A8"},
         {"set_vector 0C", "wrapper_free", "out 20 00", "out 21 B8", "out 3F9 00", "out 3FA 00",
          "out 3FB 03", "out 3FC 00"}},
        {"7 data bits, even parity, 2 stop bits",
         {0x3F8, 0x0C, 9600, 3, 7, 2},
         0xB8,
         {"out 3FB 9E", "out 3F8 0C", "out 3F9 00", "in 3FB 9E", "out 3FB 1E", "out 3FE 00",
          "out 3FC 0F", "out 3F9 01", "set_vector 0C", "in 21 B8", "out 21 A8"},
         {"set_vector 0C", "wrapper_free", "out 20 00", "out 21 B8", "out 3F9 00", "out 3FA 00",
          "out 3FB 03", "out 3FC 00"}},
        {"vector 0x0D: mask saved, not changed, written back",
         {0x3F8, 0x0D, 9600, 0, 8, 1},
         0xB8,
         {"out 3FB 83", "out 3F8 0C", "out 3F9 00", "in 3FB 83", "out 3FB 03", "out 3FE 00",
          "out 3FC 0F", "out 3F9 01", "set_vector 0D", "in 21 B8"},
         {"set_vector 0D", "wrapper_free", "out 20 00", "out 21 B8", "out 3F9 00", "out 3FA 00",
          "out 3FB 03", "out 3FC 00"}},
        {"other mask bits written back as read",
         kCom1At9600,
         0x00,
         {"out 3FB 83", "out 3F8 0C", "out 3F9 00", "in 3FB 83", "out 3FB 03", "out 3FE 00",
          "out 3FC 0F", "out 3F9 01", "set_vector 0C", "in 21 00", "out 21 00"},
         {"set_vector 0C", "wrapper_free", "out 20 00", "out 21 00", "out 3F9 00", "out 3FA 00",
          "out 3FB 03", "out 3FC 00"}},
    };
    for (const OpenCase& c : cases) {
        SCOPED_TRACE(c.name);
        fresh_start(c.config, c.pic_mask);
        HandlerAddress before{};
        dpmi_get_protected_mode_vector(static_cast<std::uint8_t>(c.config.irq_vector), &before);
        trace_start();
        ASSERT_EQ(serial_open(), 0);
        char get_vector[20];
        std::snprintf(get_vector, sizeof get_vector, "get_vector %02X", c.config.irq_vector);
        EXPECT_EQ(without_addresses(trace_take()),
                  concat({{get_vector, "wrapper_allocate"}, c.open}));
        EXPECT_EQ(install_guard, 0);
        EXPECT_EQ(saved_pic_mask, c.pic_mask);
        EXPECT_EQ(old_vector.entry_offset, before.entry_offset);
        EXPECT_EQ(old_vector.entry_selector, before.entry_selector);
        HandlerAddress installed{};
        dpmi_get_protected_mode_vector(static_cast<std::uint8_t>(c.config.irq_vector), &installed);
        EXPECT_EQ(installed.entry_offset, new_vector.entry_offset);
        EXPECT_NE(new_vector.entry_offset, program_entry_offset(serial_isr)) << "the wrapper's";
        // One exit handler: running the list closes the port once.
        EXPECT_EQ(without_addresses(run_exit_handlers()), c.close);
        HandlerAddress after{};
        dpmi_get_protected_mode_vector(static_cast<std::uint8_t>(c.config.irq_vector), &after);
        EXPECT_EQ(after.entry_offset, before.entry_offset);
        const int com = c.config.io_base == 0x3F8 ? 1 : 2;
        const Uart u = state(com);
        EXPECT_EQ(u.ier, 0x00);
        EXPECT_EQ(u.fcr, 0x00);
        EXPECT_EQ(u.lcr, 0x03);
        EXPECT_EQ(u.mcr, 0x00);
        EXPECT_EQ(static_cast<int>(u.dll | (u.dlm << 8)),
                  1843200 / (16 * static_cast<int>(c.config.baud)))
            << "the divisor stays";
    }
}

struct FailureCase {
    const char* name;
    DpmiService failing;
    int result;
    Trace open;
    Trace close; // empty: no exit handler was registered
};

TEST_F(SerialDriverTest, FailedStepsLeaveWhatTheEarlierStepsDid) {
    const FailureCase cases[] = {
        {"get-vector fails", DpmiService::get_vector, -1, {"get_vector 0C failed"}, {}},
        {"wrapper allocation fails",
         DpmiService::wrapper_allocate,
         -2,
         {"get_vector 0C", "wrapper_allocate failed"},
         {}},
        {"set-vector fails",
         DpmiService::set_vector,
         -3,
         {"get_vector 0C", "wrapper_allocate", "out 3FB 83", "out 3F8 0C", "out 3F9 00",
          "in 3FB 83", "out 3FB 03", "out 3FE 00", "out 3FC 0F", "out 3F9 01",
          "set_vector 0C failed"},
         {"set_vector 0C", "wrapper_free", "out 20 00", "out 3F9 00", "out 3FA 00", "out 3FB 03",
          "out 3FC 00"}},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        fresh_start(kCom1At9600, 0xB8);
        HandlerAddress before{};
        dpmi_get_protected_mode_vector(0x0C, &before);
        trace_take();
        fail_next(c.failing);
        EXPECT_EQ(serial_open(), c.result);
        EXPECT_EQ(without_addresses(trace_take()), c.open);
        HandlerAddress now{};
        dpmi_get_protected_mode_vector(0x0C, &now);
        EXPECT_EQ(now.entry_offset, before.entry_offset) << "vector unchanged";
        EXPECT_EQ(port_in(0x21), 0xB8) << "mask unchanged";

        // The second call does nothing, whatever the first gave.
        trace_take();
        EXPECT_EQ(serial_open(), 0);
        EXPECT_TRUE(trace_take().empty());

        // An exit handler only once serial_open got as far as the vector.
        EXPECT_EQ(without_addresses(run_exit_handlers()), c.close);
        if (!c.close.empty()) {
            // The set-vector at the end put back the handler that was there.
            dpmi_get_protected_mode_vector(0x0C, &now);
            EXPECT_EQ(now.entry_offset, before.entry_offset);
        }
    }
}

TEST_F(SerialDriverTest, SecondCallAfterSuccessTouchesNothing) {
    fresh_start(kCom1At9600, 0xB8);
    ASSERT_EQ(serial_open(), 0);
    const HandlerAddress installed = new_vector;
    trace_take();
    EXPECT_EQ(serial_open(), 0);
    EXPECT_TRUE(trace_take().empty());
    EXPECT_EQ(new_vector.entry_offset, installed.entry_offset);
    EXPECT_EQ(closes(run_exit_handlers()), 1u) << "one exit handler, not one per call";
}

// Stands in for COM1's UART to show the handler a chosen identification.
struct ScriptedUart : PortDevice {
    std::uint8_t iir = 0x01;
    std::uint8_t lsr_busy_reads = 0; // LSR reads that still show THR full
    std::uint8_t read(std::uint16_t offset) override {
        if (offset == 2) {
            return iir;
        }
        if (offset == 5) {
            if (lsr_busy_reads > 0) {
                --lsr_busy_reads;
                return 0x00;
            }
            return 0x60;
        }
        return offset == 0 ? '$' : 0x00;
    }
    void write(std::uint16_t, std::uint8_t) override {}
};

TEST_F(SerialDriverTest, HandlerReadsOneByteOnlyForReceivedDataAndAlwaysSendsEoi) {
    struct Row {
        const char* name;
        std::uint8_t iir;
        bool line_waiting;
        bool reads;
    };
    const Row rows[] = {
        {"received data", 0x04, false, true},
        {"received data, FIFOs on", 0xC4, false, true},
        {"character time-out", 0xCC, false, true},
        {"received data while a line waits", 0x04, true, true},
        {"none pending", 0x01, false, false},
        {"transmitter empty", 0x02, false, false},
        {"line status", 0x06, false, false},
        {"modem status", 0x00, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScriptedUart uart;
        uart.iir = row.iir;
        fresh_start(kCom1At9600, 0xB8, &uart);
        line_ready.store(row.line_waiting ? 1 : 0);
        char iir_line[16];
        std::snprintf(iir_line, sizeof iir_line, "in 3FA %02X", row.iir);
        // Interrupts off from the first step to the last, and on again
        // only after the EOI.
        Trace expected{"IF 0", iir_line};
        if (row.reads) {
            expected.push_back("in 3F8 24");
        }
        expected.push_back("out 20 20");
        expected.push_back("IF 1");
        const std::uint32_t counted = serial_bytes_read.load();
        serial_isr();
        EXPECT_EQ(trace_take(), expected);
        EXPECT_EQ(rx_len, row.reads && !row.line_waiting ? 1 : 0) << "passed to the assembler";
        EXPECT_EQ(serial_bytes_read.load() - counted, row.reads ? 1U : 0U)
            << "every byte read counted, a dropped one too";
    }
}

TEST_F(SerialDriverTest, BytesReachTheAssemblerThroughTheInstalledWrapper) {
    fresh_start(kCom1At9600, 0xB8);
    ASSERT_EQ(serial_open(), 0);
    for (char c : std::string("noise$GPGGA,1\r\n")) {
        pc_receive_character(1, static_cast<std::uint8_t>(c));
    }
    ASSERT_EQ(line_ready.load(), 1);
    EXPECT_STREQ(reinterpret_cast<const char*>(sentence_buffer.rx), "$GPGGA,1");
    EXPECT_EQ(port_in(0x3FD) & 0x03, 0x00) << "every byte read, no overrun";
    EXPECT_EQ(serial_bytes_read.load(), 15U) << "the noise and the line end too";
    port_out(0x20, 0x0B);
    EXPECT_EQ(port_in(0x20), 0x00) << "every interrupt ended";
    EXPECT_EQ(cpu_stray_interrupts(), 0);
}

TEST_F(SerialDriverTest, PutBytePollsLsrUntilThrIsEmpty) {
    struct Row {
        const char* name;
        std::uint8_t busy_reads;
    };
    for (const Row& row : {Row{"THR already empty", 0}, Row{"three reads with THR full", 3}}) {
        SCOPED_TRACE(row.name);
        ScriptedUart uart;
        uart.lsr_busy_reads = row.busy_reads;
        fresh_start(kCom1At9600, 0xB8, &uart);
        serial_put_byte(0x41);
        Trace expected(row.busy_reads, "in 3FD 00");
        expected.push_back("in 3FD 60");
        expected.push_back("out 3F8 41");
        EXPECT_EQ(trace_take(), expected);
    }
}

TEST_F(SerialDriverTest, PutByteWaitsForTheModelsTransmitter) {
    fresh_start(kCom1At9600, 0xB8);
    ASSERT_EQ(serial_open(), 0);
    trace_take();
    for (std::uint8_t byte : {'a', 'b', 'c'}) {
        serial_put_byte(byte);
    }
    const Trace trace = trace_take();
    // 'a' goes on into the shift register and 'b' into THR at once; 'c'
    // waits for 'a' to be sent, about 1 ms at 9600 bit/s.
    ASSERT_GE(trace.size(), 7u);
    EXPECT_EQ(trace[0], "in 3FD 60");
    EXPECT_EQ(trace[1], "out 3F8 61");
    EXPECT_EQ(trace[2], "in 3FD 20");
    EXPECT_EQ(trace[3], "out 3F8 62");
    EXPECT_EQ(trace[4], "in 3FD 00");
    EXPECT_EQ(trace.back(), "out 3F8 63");
    EXPECT_EQ(state(1).thr, 'c');
}

} // namespace
