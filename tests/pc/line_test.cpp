/*
 * Runs an emulated PC serial port from end to end. Tests push bytes into an in-memory source,
 * program the UART through port writes, and check what arrives, when and in what order. The
 * handler stores each byte with its arrival time and then publishes a count, which a test waits on
 * before it reads the arrays. Setup has a fixed order: reset the machine, attach the source, start
 * the lines, program the port, unmask the IRQ. The last tests put the real serial driver and the
 * recording file in the handler's place.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "monitor/serial_config.h"
#include "platform/host/host.h"
#include "platform/host/line.h"
#include "platform/pc/machine.h"
#include "platform/pc/pc_testing.h"
#include "platform/pc/uart.h"
#include "platform/platform.h"
#include "serial/line_assembler.h"
#include "serial/serial_driver.h"
#include "test_source.h"

// The host's failure path ends the process; here it ends the test's call.
struct HostFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};
std::mutex notes_mutex;
std::vector<std::string> notes;
// Throwing lets a test catch the failure, but only when it is raised on the test's own thread; an
// exception that escapes another thread's function ends the process.
void host_fail(const std::string& message) {
    throw HostFailure(message);
}
void host_note(const std::string& message) {
    std::lock_guard lock(notes_mutex);
    notes.push_back(message);
}

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::uint16_t kCom1 = 0x3F8;

// What the test handler saw, written on whichever thread takes the
// interrupt, published by `received`.
constexpr int kMaxBytes = 512;
std::array<Clock::time_point, kMaxBytes> stamps;
std::array<std::uint8_t, kMaxBytes> bytes;
// Also the index of the next free slot. Its release store pairs with the tests' acquire loads, so
// a slot below the count is fully written.
std::atomic<int> received{0};
std::atomic<int> entered{0};
std::atomic<bool> send_eoi{true};
// A default id matches no running thread, so nothing is counted until a test stores its own id
// here.
std::atomic<std::thread::id> cpu_thread{};
std::atomic<int> taken_on_cpu_thread{0};

void test_isr() {
    ++entered;
    if (std::this_thread::get_id() == cpu_thread.load()) {
        ++taken_on_cpu_thread;
    }
    // Mask 0x06 keeps the cause bits of the interrupt identification register; 0x04 there means
    // received data. Reading offset 0 then takes the byte and frees the receiver for the next one.
    if ((port_in(kCom1 + 2) & 0x06) == 0x04) {
        const std::uint8_t byte = port_in(kCom1 + 0);
        const int n = received.load(std::memory_order_relaxed);
        // Bytes past the arrays are still read off the port but not stored, so `received` stops at
        // 512 while `entered` goes on counting.
        if (n < kMaxBytes) {
            stamps[static_cast<std::size_t>(n)] = Clock::now();
            bytes[static_cast<std::size_t>(n)] = byte;
            received.store(n + 1, std::memory_order_release);
        }
    }
    // The end-of-interrupt command. Until it is sent, IRQ 4 stays in service and cannot enter the
    // handler again.
    if (send_eoi) {
        port_out(0x20, 0x20);
    }
}

// Polls every millisecond and tests the condition before the deadline, so one that already holds
// passes at once. A timeout returns false for the caller to assert on.
bool wait_for(const std::function<bool()>& done,
              std::chrono::seconds limit = std::chrono::seconds(20)) {
    const auto give_up = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > give_up) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

class LineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        pc_reset();
        received = 0;
        entered = 0;
        send_eoi = true;
        auto owned = std::make_unique<MemorySource>();
        // Taken before the move, because the line owns the source from line_attach on.
        source = owned.get();
        line_attach(1, std::move(owned));
        lines_start();
    }
    void TearDown() override {
        lines_stop();
        pc_reset();
    }

    // Programs COM1 as a driver would, the test handler behind a wrapper on
    // vector 0x0C, IRQ 4 left masked.
    void program(std::uint16_t divisor, std::uint8_t lcr, std::uint8_t ier) {
        // The allocation gets h by address and the same h then goes into the vector. A failed
        // ASSERT here returns from program only; the calling test goes on.
        HandlerAddress h{program_entry_offset(test_isr), program_code_selector()};
        ASSERT_EQ(iret_wrapper_allocate(&h), 0);
        ASSERT_EQ(dpmi_set_protected_mode_vector(0x0C, h), 0);
        // Bit 0x80 turns offsets 0 and 1 into the divisor latch; divisor 12 goes out as 0x0C, then
        // 0x00. The latch must be closed again before the last write, or ier would land in the
        // divisor's high byte.
        port_out(kCom1 + 3, static_cast<std::uint8_t>(lcr | 0x80));
        port_out(kCom1 + 0, static_cast<std::uint8_t>(divisor & 0xFF));
        port_out(kCom1 + 1, static_cast<std::uint8_t>(divisor >> 8));
        port_out(kCom1 + 3, lcr);
        // DTR, RTS and OUT2; on a PC, OUT2 connects the UART's interrupt to the IRQ line.
        port_out(kCom1 + 4, 0x0B);
        port_out(kCom1 + 1, ier);
    }
    // 0xA8 is binary 10101000: bit 4 is clear, which opens IRQ 4.
    static void unmask() { port_out(0x21, 0xA8); }

    MemorySource* source = nullptr;
};

TEST_F(LineTest, OneCharacterPerCharacterTimeFromDivisorAndFormat) {
    struct Row {
        const char* name;
        std::uint16_t divisor;
        std::uint8_t lcr;
        int bits;
    };
    // Bits include the start bit: 7E2 is 1 + 7 + 1 parity + 2 stop = 11.
    const Row rows[] = {
        {"9600 8N1", 12, 0x03, 10},
        {"9600 7E2", 12, 0x1E, 11},
        {"4800 8O1", 24, 0x0B, 11},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Gives each row a fresh machine, source and count; gtest has already run SetUp once
        // before the first row.
        TearDown();
        SetUp();
        program(row.divisor, row.lcr, 0x01);
        unmask();
        constexpr int kCount = 40;
        source->push(std::string(kCount, 'x'));
        ASSERT_TRUE(wait_for([] { return received.load(std::memory_order_acquire) == kCount; }));
        // For 9600 8N1 this is 10 * 12 / 115200, about 1.04 ms, so 40 characters must span at
        // least 38 of them, about 39.6 ms.
        const double character_s = row.bits * row.divisor / 115200.0;
        const double span_s = std::chrono::duration<double>(stamps[kCount - 1] - stamps[0]).count();
        // Never faster than the line; the first may have come up to one
        // character time late.
        EXPECT_GE(span_s, (kCount - 2) * character_s);
        EXPECT_LT(span_s, 50 * kCount * character_s) << "not stuck";
        ASSERT_FALSE(source->formats().empty());
        const LineFormat f = source->formats().back();
        EXPECT_EQ(f.divisor, row.divisor);
        EXPECT_EQ(line_bits_per_character(f), row.bits);
        EXPECT_EQ(pc_uart_state(1).lsr & kLsrOverrun, 0);
    }
}

TEST_F(LineTest, IdleCpuThreadTakesEachCharacterAtItsTimeInOrder) {
    cpu_thread = std::this_thread::get_id();
    taken_on_cpu_thread = 0;
    program(12, 0x03, 0x01);
    unmask();
    constexpr int kCount = 60;
    std::string sent;
    for (int i = 0; i < kCount; ++i) {
        sent += static_cast<char>('A' + i % 26);
    }
    source->push(sent);
    // The monitor's loop, as far as the line goes: it idles until the next
    // interrupt.
    const auto give_up = Clock::now() + std::chrono::seconds(20);
    while (received.load(std::memory_order_acquire) < kCount && Clock::now() < give_up) {
        machine_idle(std::chrono::milliseconds(100));
    }
    ASSERT_EQ(received.load(std::memory_order_acquire), kCount);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + kCount), sent);
    const double character_s = 10 * 12 / 115200.0;
    EXPECT_GE(std::chrono::duration<double>(stamps[kCount - 1] - stamps[0]).count(),
              (kCount - 2) * character_s);
    EXPECT_GT(taken_on_cpu_thread.load(), 0) << "the idle wait took some itself";
    EXPECT_EQ(pc_uart_state(1).lsr & kLsrOverrun, 0);
    // SetUp does not clear this, so it is put back here for the tests that follow.
    cpu_thread = std::thread::id{};
}

TEST_F(LineTest, ModemLinesFollowMcr) {
    program(12, 0x03, 0x01);
    ASSERT_TRUE(wait_for([&] {
        return source->modem_lines().back() == std::pair<bool, bool>{true, true};
    })) << "DTR and RTS on";
    // Drops DTR and RTS but keeps OUT2.
    port_out(kCom1 + 4, 0x08);
    ASSERT_TRUE(wait_for([&] {
        return source->modem_lines().back() == std::pair<bool, bool>{false, false};
    }));
}

TEST_F(LineTest, CharacterArrivingBeforeTheLastWasReadOverrunsIt) {
    program(12, 0x03, 0x00); // no interrupts: nobody reads
    source->push("ABC");
    // B already sets the overrun flag, so the wait also asks for C. It looks at the state directly
    // because reading the line status port clears that flag on a UART.
    ASSERT_TRUE(wait_for(
        [] { return (pc_uart_state(1).lsr & kLsrOverrun) != 0 && pc_uart_state(1).rbr == 'C'; }));
    EXPECT_EQ(port_in(kCom1 + 5) & 0x03, 0x03);
    EXPECT_EQ(port_in(kCom1 + 0), 'C');
}

TEST_F(LineTest, MaskedIrqIsDeliveredOnlyOnceUnmasked) {
    program(12, 0x03, 0x01);
    source->push("A");
    ASSERT_TRUE(wait_for([] { return (pc_uart_state(1).lsr & kLsrDataReady) != 0; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(entered, 0);
    unmask();
    // Checked without waiting: the pending request must have been delivered by the time the mask
    // write returns.
    EXPECT_EQ(entered, 1);
    EXPECT_EQ(received.load(std::memory_order_acquire), 1);
    EXPECT_EQ(bytes[0], 'A');
}

TEST_F(LineTest, HandlerWithoutEoiBlocksItsIrq) {
    send_eoi = false;
    program(12, 0x03, 0x01);
    unmask();
    source->push("ABCD");
    // The handler reads A; B then latches a new request, and C and D overrun the unread byte.
    ASSERT_TRUE(wait_for(
        [&] { return source->taken() == 4 && (pc_uart_state(1).lsr & kLsrOverrun) != 0; }));
    EXPECT_EQ(entered, 1);
    port_out(0x20, 0x20);
    EXPECT_EQ(entered, 2) << "the request latched while in service";
}

TEST_F(LineTest, SourceIsReadOnlyAsFastAsTheLineTakesIt) {
    program(1, 0x03, 0x01);
    unmask();
    source->push(std::string(20000, 'y'));
    for (int i = 0; i < 20; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // Read before `entered`, so a delivery in between can only loosen the bound. At divisor 1
        // a character takes about 87 µs and 20000 take about 1.7 s, so the source still has plenty
        // left during these 100 ms.
        const std::size_t taken = source->taken();
        const int delivered = entered.load();
        EXPECT_LE(taken, static_cast<std::size_t>(delivered) + 64);
    }
}

TEST_F(LineTest, IdleLineWaitsInTheSourceWithoutPolling) {
    program(12, 0x03, 0x01);
    unmask();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const int before = source->reads();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_LE(source->reads() - before, 2);
}

TEST_F(LineTest, LostSourceIsOpenedAgainAndGetsTheSettingsAgain) {
    program(12, 0x03, 0x01);
    unmask();
    source->push("ab");
    ASSERT_TRUE(wait_for([] { return received.load() == 2; }));
    const std::size_t formats = source->formats().size();
    const std::size_t modems = source->modem_lines().size();
    // Set before the loss so that reopening fails. Three opens are then the first one plus at
    // least two failed attempts.
    source->set_absent(true);
    source->lose();
    ASSERT_TRUE(wait_for([&] { return source->opens() >= 3; })) << "tried again while gone";
    source->set_absent(false);
    ASSERT_TRUE(wait_for([&] { return source->formats().size() > formats; }));
    EXPECT_GT(source->modem_lines().size(), modems);
    EXPECT_EQ(source->modem_lines().back(), (std::pair<bool, bool>{true, true}));
    source->push("c");
    ASSERT_TRUE(wait_for([] { return received.load() == 3; }));
    EXPECT_EQ(bytes[2], 'c');
}

TEST_F(LineTest, SourceThatCannotBeOpenedFailsAtTheFirstProgramming) {
    source->set_open_failure("No such file or directory");
    try {
        port_out(kCom1 + 3, 0x83);
        port_out(kCom1 + 0, 0x0C);
        port_out(kCom1 + 3, 0x03);
        FAIL() << "no failure";
    } catch (const HostFailure& failure) {
        EXPECT_STREQ(failure.what(), "mem://test: No such file or directory");
    }
    // One attempt only: a first open that fails is not retried, unlike a source lost later.
    EXPECT_EQ(source->opens(), 1);
}

TEST_F(LineTest, DriverAndAssemblerGetWholeLines) {
    install_guard = 0x5A;
    serial_config = {0x3F8, 0x0C, 115200, 0, 8, 1};
    std::memset(&sentence_buffer, 0, sizeof sentence_buffer);
    rx_len = 0;
    line_ready.store(0);
    ASSERT_EQ(serial_open(), 0);
    source->push("$GPGGA,1*00\r\n");
    // The acquire load comes before the buffer is read; the finished sentence has lost its CR and
    // LF.
    ASSERT_TRUE(wait_for([] { return line_ready.load(std::memory_order_acquire) == 1; }));
    EXPECT_STREQ(reinterpret_cast<const char*>(sentence_buffer.rx), "$GPGGA,1*00");
}

class RecordingTest : public ::testing::Test {
  protected:
    void TearDown() override {
        lines_stop();
        pc_reset();
        std::remove(path.c_str());
    }
    // The process id keeps test processes running at the same time off each other's file.
    std::string path = std::string(VANDREL_BINARY_DIR) + "/line_test_recording." +
                       std::to_string(::getpid()) + ".nmea";
};

TEST_F(RecordingTest, EveryByteOffTheLineIsAppended) {
    pc_reset();
    // Recording appends, so a leftover file would spoil the comparison.
    std::remove(path.c_str());
    auto owned = std::make_unique<MemorySource>();
    MemorySource* source = owned.get();
    line_attach(1, std::move(owned));
    line_record_to(path);
    lines_start();
    port_out(kCom1 + 3, 0x80);
    port_out(kCom1 + 0, 0x01);
    port_out(kCom1 + 3, 0x03);
    std::string sent;
    for (int i = 0; i < 300; ++i) {
        sent += "$GPZDA," + std::to_string(i) + "\r\n";
    }
    sent += '#'; // comes last, once
    source->push(sent);
    // An empty source is not enough, since bytes can be taken before they have crossed the line;
    // the marker in the receive register shows that the last one arrived.
    ASSERT_TRUE(
        wait_for([&] { return source->taken() == sent.size() && pc_uart_state(1).rbr == '#'; }));
    // Stopped before the file is read back. TearDown stops the lines again, so a second stop must
    // be harmless.
    lines_stop();
    std::ifstream in(path, std::ios::binary);
    const std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(kept, sent);
}

TEST_F(RecordingTest, UnwritableRecordingIsAFailure) {
    // The failure must come from this call itself, before any line is started.
    EXPECT_THROW(line_record_to("/nonexistent-dir/x.nmea"), HostFailure);
}

} // namespace
