#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/pc/pc_testing.h"
#include "platform/pc/port_bus.h"
#include "platform/pc/uart.h"
#include "platform/platform.h"

namespace {

constexpr std::uint16_t kCom1 = 0x3F8;
constexpr std::uint16_t kCom2 = 0x2F8;

class PcTest : public ::testing::Test {
  protected:
    void SetUp() override { pc_reset(); }
    void TearDown() override { pc_reset(); }
};

// ---- the bus -------------------------------------------------------------

TEST_F(PcTest, PortsWithNothingAttachedReadAllOnes) {
    for (std::uint16_t port : {0x0000, 0x0060, 0x0378, 0x03F0, 0x0400, 0xFFFF}) {
        EXPECT_EQ(port_in(static_cast<std::uint16_t>(port)), 0xFF) << std::hex << port;
        port_out(static_cast<std::uint16_t>(port), 0x12); // goes nowhere, breaks nothing
    }
}

struct ScriptedDevice : PortDevice {
    std::vector<std::pair<std::uint16_t, std::uint8_t>> writes;
    std::uint8_t read(std::uint16_t offset) override {
        return static_cast<std::uint8_t>(0xA0 + offset);
    }
    void write(std::uint16_t offset, std::uint8_t value) override {
        writes.emplace_back(offset, value);
    }
};

TEST_F(PcTest, AttachedDeviceSeesOffsetsInItsRangeAndCoversWhatWasThere) {
    ScriptedDevice device;
    port_bus_attach(kCom1, 8, &device);
    EXPECT_EQ(port_in(kCom1 + 5), 0xA5);
    port_out(kCom1 + 3, 0x83);
    ASSERT_EQ(device.writes.size(), 1u);
    EXPECT_EQ(device.writes[0], (std::pair<std::uint16_t, std::uint8_t>{3, 0x83}));
    EXPECT_EQ(port_in(kCom1 + 8), 0xFF); // just past its range
    port_bus_detach(&device);
    EXPECT_EQ(port_in(kCom1 + 5), 0x60); // the UART again: LSR after reset
}

// ---- the UART ------------------------------------------------------------

TEST_F(PcTest, UartRegistersAfterReset) {
    struct Row {
        const char* name;
        std::uint16_t offset;
        std::uint8_t value;
    };
    const Row rows[] = {
        {"IER", 1, 0x00}, {"IIR: none pending, FIFOs off", 2, 0x01}, {"LCR", 3, 0x00},
        {"MCR", 4, 0x00}, {"LSR: THRE and TEMT", 5, 0x60},           {"MSR", 6, 0x00},
    };
    for (std::uint16_t base : {0x3F8, 0x2F8, 0x3E8, 0x2E8}) {
        for (const Row& row : rows) {
            EXPECT_EQ(port_in(static_cast<std::uint16_t>(base + row.offset)), row.value)
                << std::hex << base << " " << row.name;
        }
    }
}

TEST_F(PcTest, DlabSelectsTheDivisorLatch) {
    port_out(kCom1 + 1, 0x05); // IER
    port_out(kCom1 + 3, 0x80);
    port_out(kCom1 + 0, 0x34);
    port_out(kCom1 + 1, 0x12);
    EXPECT_EQ(port_in(kCom1 + 0), 0x34);
    EXPECT_EQ(port_in(kCom1 + 1), 0x12);
    port_out(kCom1 + 3, 0x03);
    EXPECT_EQ(port_in(kCom1 + 1), 0x05);
    const Uart u = pc_uart_state(1);
    EXPECT_EQ(u.dll, 0x34);
    EXPECT_EQ(u.dlm, 0x12);
    port_out(kCom1 + 7, 0x5C);
    EXPECT_EQ(port_in(kCom1 + 7), 0x5C); // scratch
}

TEST_F(PcTest, ReceivedCharacterSetsDataReadyAndReadingClearsIt) {
    pc_uart_receive(1, 'A');
    EXPECT_EQ(port_in(kCom1 + 5), 0x61);
    EXPECT_EQ(port_in(kCom1 + 0), 'A');
    EXPECT_EQ(port_in(kCom1 + 5), 0x60);
}

TEST_F(PcTest, UnreadCharacterIsOverwrittenAndOverrunClearsOnReadingLsr) {
    pc_uart_receive(1, 'A');
    pc_uart_receive(1, 'B');
    EXPECT_EQ(port_in(kCom1 + 5), 0x63); // DR, OE
    EXPECT_EQ(port_in(kCom1 + 5), 0x61); // OE gone, DR stays
    EXPECT_EQ(port_in(kCom1 + 0), 'B');
}

TEST_F(PcTest, InterruptIdentificationByPriority) {
    struct Row {
        const char* name;
        int received; // characters put on the line, unread
        std::uint8_t ier;
        std::uint8_t fcr;
        std::uint8_t iir;
    };
    const Row rows[] = {
        {"nothing enabled", 1, 0x00, 0x00, 0x01},
        {"received data", 1, 0x01, 0x00, 0x04},
        {"line status above received data", 2, 0x05, 0x00, 0x06},
        {"received data above THRE", 1, 0x03, 0x00, 0x04},
        {"THRE when nothing came", 0, 0x03, 0x00, 0x02},
        {"FIFOs on, nothing pending", 0, 0x00, 0x01, 0xC1},
        {"FIFOs on, trigger level 1 reached", 1, 0x01, 0x01, 0xC4},
        {"FIFOs on, below trigger level 4", 3, 0x01, 0x41, 0xC1},
        {"FIFOs on, trigger level 4 reached", 4, 0x01, 0x41, 0xC4},
    };
    for (const Row& row : rows) {
        pc_reset();
        port_out(kCom1 + 2, row.fcr);
        port_out(kCom1 + 1, row.ier);
        for (int i = 0; i < row.received; ++i) {
            pc_uart_receive(1, static_cast<std::uint8_t>('0' + i));
        }
        EXPECT_EQ(port_in(kCom1 + 2), row.iir) << row.name;
    }
}

TEST_F(PcTest, ReadingIirTakesTheThreIndicationButLeavesThreInLsr) {
    port_out(kCom1 + 1, 0x02);
    EXPECT_EQ(port_in(kCom1 + 2), 0x02);
    EXPECT_EQ(port_in(kCom1 + 2), 0x01);
    EXPECT_EQ(port_in(kCom1 + 5) & 0x20, 0x20);
}

TEST_F(PcTest, FifoCharacterTimeoutIsAnnouncedAndEndsWithTheRead) {
    port_out(kCom1 + 2, 0xC1); // trigger level 14
    port_out(kCom1 + 1, 0x01);
    pc_uart_receive(1, 'x');
    EXPECT_TRUE(pc_uart_fifo_waiting(1));
    pc_uart_character_timeout(1);
    EXPECT_EQ(port_in(kCom1 + 2), 0xCC);
    EXPECT_EQ(port_in(kCom1 + 0), 'x');
    EXPECT_EQ(port_in(kCom1 + 2), 0xC1);
    port_out(kCom1 + 2, 0x00);
    EXPECT_EQ(port_in(kCom1 + 2), 0x01); // FIFOs off again
}

// Port 0x20 reads the controller's request register after a reset.
std::uint8_t pic_requests() {
    return port_in(0x20);
}

TEST_F(PcTest, Out2GatesTheUartInterruptOntoItsIrqLine) {
    port_out(kCom1 + 1, 0x01);
    pc_uart_receive(1, 'A');
    EXPECT_EQ(pic_requests() & 0x10, 0x00) << "OUT2 off";
    port_out(kCom1 + 4, 0x08);
    EXPECT_EQ(pic_requests() & 0x10, 0x10) << "OUT2 on";
    port_out(kCom1 + 4, 0x18);
    EXPECT_EQ(pic_requests() & 0x10, 0x00) << "loopback cuts the output off";
    port_out(kCom2 + 1, 0x01);
    port_out(kCom2 + 4, 0x08);
    pc_uart_receive(2, 'B');
    EXPECT_EQ(pic_requests() & 0x08, 0x08) << "COM2 on IRQ 3";
}

struct RecordingBackend : UartBackend {
    std::vector<std::string> events;
    void line_settings(std::uint16_t divisor, std::uint8_t lcr) override {
        events.push_back("settings " + std::to_string(divisor) + " " + std::to_string(lcr));
    }
    void modem_lines(std::uint8_t mcr) override {
        events.push_back("modem " + std::to_string(mcr));
    }
    void transmitted(std::uint8_t byte) override {
        events.push_back("sent " + std::to_string(byte));
    }
};

TEST_F(PcTest, BackendHearsSettingsOnceDlabIsClearAndOnlyChanges) {
    RecordingBackend backend;
    pc_uart_connect(1, &backend);
    port_out(kCom1 + 3, 0x83);
    port_out(kCom1 + 0, 0x0C);
    port_out(kCom1 + 1, 0x00);
    port_out(kCom1 + 3, 0x03);
    port_out(kCom1 + 4, 0x0F);
    port_out(kCom1 + 4, 0x0C); // DTR and RTS off: a change
    port_out(kCom1 + 4, 0x08); // only OUT1: none
    port_out(kCom1 + 3, 0x03); // the same again: none
    port_out(kCom1 + 3, 0x1E); // 7E2
    port_out(kCom1 + 0, 0x55);
    pc_uart_connect(1, nullptr);
    const std::vector<std::string> expected{"settings 12 3", "modem 15", "modem 12",
                                            "settings 12 30", "sent 85"};
    EXPECT_EQ(backend.events, expected);
}

TEST_F(PcTest, TransmitterHoldsASecondByteUntilTheFirstIsOut) {
    port_out(kCom1 + 3, 0x80);
    port_out(kCom1 + 0, 0x60); // 1200 bit/s: about 8 ms a character
    port_out(kCom1 + 3, 0x03);
    port_out(kCom1 + 0, 'a');
    EXPECT_EQ(port_in(kCom1 + 5), 0x20) << "moved on into the shift register";
    port_out(kCom1 + 0, 'b');
    EXPECT_EQ(port_in(kCom1 + 5) & 0x60, 0x00) << "waits for the shift register";
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((port_in(kCom1 + 5) & 0x40) == 0 && std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(port_in(kCom1 + 5), 0x60);
}

// ---- the 8259A -------------------------------------------------------------

TEST_F(PcTest, MaskRegisterReadsBackAndStartsAsTheBiosLeftIt) {
    EXPECT_EQ(port_in(0x21), 0xB8);
    port_out(0x21, 0x5A);
    EXPECT_EQ(port_in(0x21), 0x5A);
}

// Handlers for the dispatch tests: each counts, and some acknowledge.
std::atomic<int> entered_irq3{0};
std::atomic<int> entered_irq4{0};
std::vector<int> order;
void handler_irq3_eoi() {
    ++entered_irq3;
    order.push_back(3);
    port_in(kCom2 + 0);
    port_out(0x20, 0x20);
}
void handler_irq4_no_eoi() {
    ++entered_irq4;
    order.push_back(4);
    port_in(kCom1 + 0);
}
void handler_irq4_eoi() {
    handler_irq4_no_eoi();
    port_out(0x20, 0x20);
}

// Installs `function` behind a wrapper on `vector`.
HandlerAddress install(std::uint8_t vector, EntryPoint function) {
    HandlerAddress h{program_entry_offset(function), program_code_selector()};
    EXPECT_EQ(iret_wrapper_allocate(&h), 0);
    EXPECT_EQ(dpmi_set_protected_mode_vector(vector, h), 0);
    return h;
}

// COM1 and COM2 raising their IRQs for received data.
void enable_receive_interrupts() {
    for (std::uint16_t base : {kCom1, kCom2}) {
        port_out(static_cast<std::uint16_t>(base + 1), 0x01);
        port_out(static_cast<std::uint16_t>(base + 4), 0x08);
    }
}

class DispatchTest : public PcTest {
  protected:
    void SetUp() override {
        PcTest::SetUp();
        entered_irq3 = 0;
        entered_irq4 = 0;
        order.clear();
        enable_receive_interrupts();
    }
};

TEST_F(DispatchTest, MaskedIrqWaitsAndIsTakenWhenUnmasked) {
    install(0x0C, handler_irq4_eoi);
    pc_uart_receive(1, 'A');
    EXPECT_EQ(entered_irq4, 0);
    port_out(0x21, 0xA8);
    EXPECT_EQ(entered_irq4, 1);
    EXPECT_EQ(port_in(kCom1 + 5) & 0x01, 0x00) << "the handler read the byte";
}

TEST_F(DispatchTest, HandlerThatSendsNoEoiKeepsItsIrqBlocked) {
    install(0x0C, handler_irq4_no_eoi);
    port_out(0x21, 0xA8);
    pc_uart_receive(1, 'A');
    pc_uart_receive(1, 'B');
    pc_uart_receive(1, 'C');
    EXPECT_EQ(entered_irq4, 1);
    EXPECT_EQ(port_in(kCom1 + 5) & 0x03, 0x03) << "B overwritten by C, unread";
    port_out(0x20, 0x20); // the EOI the handler forgot
    EXPECT_EQ(entered_irq4, 2) << "the latched request comes in";
}

TEST_F(DispatchTest, EdgeTriggeredLineHeldHighRaisesNoSecondRequest) {
    // The host's default handler acknowledges but reads nothing: the UART's
    // line stays high and, edge triggered, requests nothing more.
    port_out(0x21, 0xA8);
    pc_uart_receive(1, 'A');
    EXPECT_EQ(pic_requests() & 0x10, 0x00);
    port_out(0x20, 0x0B);
    EXPECT_EQ(port_in(0x20), 0x00) << "nothing in service: the default handler sent its EOI";
    install(0x0C, handler_irq4_eoi);
    pc_uart_receive(1, 'B');
    EXPECT_EQ(entered_irq4, 0);
}

TEST_F(DispatchTest, LowerIrqNumberIsTakenFirstAndInServiceBlocksLowerPriority) {
    install(0x0B, handler_irq3_eoi);
    install(0x0C, handler_irq4_eoi);
    cpu_disable_interrupts();
    port_out(0x21, 0xA0);
    pc_uart_receive(1, 'A');
    pc_uart_receive(2, 'B');
    EXPECT_TRUE(order.empty()) << "interrupt flag clear";
    cpu_enable_interrupts();
    EXPECT_EQ(order, (std::vector<int>{3, 4}));
}

TEST_F(DispatchTest, CommandsAtPort20AndWhetherTheyEndTheInterrupt) {
    struct Row {
        const char* name;
        std::uint8_t command;
        bool ends_irq4;
    };
    const Row rows[] = {
        {"non-specific EOI", 0x20, true},        {"specific EOI for IRQ 4", 0x64, true},
        {"specific EOI for IRQ 3", 0x63, false}, {"0x00 is no EOI", 0x00, false},
        {"no operation", 0x40, false},           {"set priority", 0xC7, false},
        {"OCW3 read IRR", 0x0A, false},
    };
    for (const Row& row : rows) {
        pc_reset();
        enable_receive_interrupts();
        install(0x0C, handler_irq4_no_eoi);
        port_out(0x21, 0xA8);
        pc_uart_receive(1, 'A');
        port_out(0x20, row.command);
        port_out(0x20, 0x0B); // read ISR
        EXPECT_EQ(port_in(0x20) & 0x10, row.ends_irq4 ? 0x00 : 0x10) << row.name;
        port_out(0x20, 0x0A);
    }
}

TEST_F(DispatchTest, InitialisationWordsAreTakenWithoutChangingTheMaskAfterwards) {
    port_out(0x20, 0x11); // ICW1: edge, cascade, ICW4 needed
    port_out(0x21, 0x08); // ICW2
    port_out(0x21, 0x04); // ICW3
    port_out(0x21, 0x01); // ICW4
    EXPECT_EQ(port_in(0x21), 0x00) << "ICW1 cleared the mask";
    port_out(0x21, 0xB8);
    EXPECT_EQ(port_in(0x21), 0xB8);
}

// ---- DPMI vectors, wrappers and entry points ---------------------------------

TEST_F(PcTest, EntryPointsAreNamedBySmallStableOffsets) {
    const std::uint32_t a = program_entry_offset(handler_irq3_eoi);
    const std::uint32_t b = program_entry_offset(handler_irq4_eoi);
    EXPECT_NE(a, b);
    EXPECT_EQ(program_entry_offset(handler_irq3_eoi), a);
    EXPECT_NE(a, static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(handler_irq3_eoi)));
}

TEST_F(PcTest, VectorsStartWithTheHostsDefaultAndRoundTrip) {
    HandlerAddress first{};
    ASSERT_EQ(dpmi_get_protected_mode_vector(0x0C, &first), 0);
    EXPECT_NE(first.entry_selector, program_code_selector());
    HandlerAddress mine{program_entry_offset(handler_irq4_eoi), program_code_selector()};
    ASSERT_EQ(iret_wrapper_allocate(&mine), 0);
    EXPECT_NE(mine.entry_offset, program_entry_offset(handler_irq4_eoi));
    ASSERT_EQ(dpmi_set_protected_mode_vector(0x0C, mine), 0);
    HandlerAddress now{};
    ASSERT_EQ(dpmi_get_protected_mode_vector(0x0C, &now), 0);
    EXPECT_EQ(now.entry_offset, mine.entry_offset);
    EXPECT_EQ(now.entry_selector, mine.entry_selector);
    ASSERT_EQ(dpmi_set_protected_mode_vector(0x0C, first), 0);
    EXPECT_EQ(iret_wrapper_free(&mine), 0);
    EXPECT_NE(iret_wrapper_free(&mine), 0) << "freed once only";
}

TEST_F(PcTest, EachServiceFailsOnceWhenAsked) {
    HandlerAddress h{program_entry_offset(handler_irq4_eoi), program_code_selector()};
    const HandlerAddress before = h;
    pc_fail_next(PcService::get_vector);
    EXPECT_NE(dpmi_get_protected_mode_vector(0x0C, &h), 0);
    EXPECT_EQ(dpmi_get_protected_mode_vector(0x0C, &h), 0);
    h = before;
    pc_fail_next(PcService::wrapper_allocate);
    EXPECT_NE(iret_wrapper_allocate(&h), 0);
    EXPECT_EQ(h.entry_offset, before.entry_offset) << "unchanged on failure";
    ASSERT_EQ(iret_wrapper_allocate(&h), 0);
    pc_fail_next(PcService::set_vector);
    EXPECT_NE(dpmi_set_protected_mode_vector(0x0C, h), 0);
    HandlerAddress now{};
    dpmi_get_protected_mode_vector(0x0C, &now);
    EXPECT_NE(now.entry_offset, h.entry_offset) << "a failed set changes nothing";
    EXPECT_EQ(dpmi_set_protected_mode_vector(0x0C, h), 0);
}

TEST_F(DispatchTest, FunctionInstalledWithoutWrapperIsAStrayThatStaysInService) {
    port_out(0x21, 0xA8);
    HandlerAddress plain{program_entry_offset(handler_irq4_eoi), program_code_selector()};
    ASSERT_EQ(dpmi_set_protected_mode_vector(0x0C, plain), 0);
    pc_uart_receive(1, 'A');
    EXPECT_EQ(entered_irq4, 0);
    EXPECT_EQ(pc_stray_interrupts(), 1);
    port_out(0x20, 0x0B);
    EXPECT_EQ(port_in(0x20) & 0x10, 0x10);
}

// A handler that holds on until released, to catch an interrupt in flight.
std::atomic<bool> handler_running{false};
std::atomic<bool> release_handler{false};
void slow_handler() {
    handler_running = true;
    while (!release_handler) {
        std::this_thread::yield();
    }
    port_in(kCom1 + 0);
    port_out(0x20, 0x20);
    handler_running = false;
}

TEST_F(DispatchTest, SettingTheVectorAndFreeingTheWrapperWaitForTheInterruptInFlight) {
    struct Row {
        const char* name;
        bool free_wrapper;
    };
    for (const Row& row : {Row{"set vector", false}, Row{"free wrapper", true}}) {
        pc_reset();
        enable_receive_interrupts();
        handler_running = false;
        release_handler = false;
        HandlerAddress old{};
        dpmi_get_protected_mode_vector(0x0C, &old);
        HandlerAddress h = install(0x0C, slow_handler);
        port_out(0x21, 0xA8);
        std::thread line([] { pc_uart_receive(1, 'A'); });
        while (!handler_running) {
            std::this_thread::yield();
        }
        std::atomic<bool> returned{false};
        std::thread cpu([&] {
            if (row.free_wrapper) {
                iret_wrapper_free(&h);
            } else {
                dpmi_set_protected_mode_vector(0x0C, old);
            }
            returned = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_FALSE(returned) << row.name;
        release_handler = true;
        cpu.join();
        line.join();
        EXPECT_TRUE(returned) << row.name;
        EXPECT_FALSE(handler_running) << row.name << ": returned only after the handler";
    }
}

TEST_F(DispatchTest, CliWaitsForAnInterruptInFlightAndHoldsOffTheNext) {
    HandlerAddress h = install(0x0C, slow_handler);
    (void)h;
    handler_running = false;
    release_handler = false;
    port_out(0x21, 0xA8);
    std::thread line([] { pc_uart_receive(1, 'A'); });
    while (!handler_running) {
        std::this_thread::yield();
    }
    std::thread release([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        release_handler = true;
    });
    cpu_disable_interrupts();
    EXPECT_FALSE(handler_running) << "CLI returned only after the handler";
    line.join();
    release.join();
    std::thread second([] { pc_uart_receive(1, 'B'); });
    second.join();
    EXPECT_EQ(port_in(kCom1 + 5) & 0x01, 0x01) << "not taken while the flag is clear";
    cpu_enable_interrupts();
    EXPECT_EQ(port_in(kCom1 + 5) & 0x01, 0x00) << "taken at STI";
}

TEST_F(PcTest, TraceRecordsPortsAndServicesInOrder) {
    pc_trace_start();
    port_out(kCom1 + 3, 0x83);
    port_in(kCom1 + 3);
    HandlerAddress h{};
    dpmi_get_protected_mode_vector(0x0C, &h);
    pc_fail_next(PcService::set_vector);
    dpmi_set_protected_mode_vector(0x0C, h);
    const std::vector<std::string> expected{"out 3FB 83", "in 3FB 83", "get_vector 0C",
                                            "set_vector 0C 0008:00000130 failed"};
    EXPECT_EQ(pc_trace_take(), expected);
}

} // namespace
