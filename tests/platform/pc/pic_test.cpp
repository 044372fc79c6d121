// The 8259A on its own: its registers through the bus, the requests the
// devices drive, what it presents to the processor and what ends it. The
// bus is used directly, so that the processor takes no interrupt here.
#include "platform/pc/pic.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/pc/devices_lock.h"
#include "platform/pc/port_bus.h"
#include "platform/pc/private/pic.h"
#include "platform/pc/private/port_bus.h"
#include "tests/support/machine.h"

namespace {

class PicTest : public ::testing::Test {
  protected:
    void SetUp() override { fresh_machine(0x00); }
    void TearDown() override { fresh_machine(); }
};

void out(std::uint16_t port, std::uint8_t value) {
    const DevicesHeld held;
    port_bus_write(port, value);
}

std::uint8_t in(std::uint16_t port) {
    const DevicesHeld held;
    return port_bus_read(port);
}

Pic pic() {
    const DevicesHeld held;
    return pic_state();
}

void drive(int irq, int device, bool level) {
    const DevicesHeld held;
    pic_drive(irq, device, level);
}

int acknowledge() {
    const DevicesHeld held;
    return pic_acknowledge();
}

std::uint8_t in_service() {
    out(kPicCommandPort, 0x0B); // OCW3: read ISR
    const std::uint8_t isr = in(kPicCommandPort);
    out(kPicCommandPort, 0x0A); // OCW3: read IRR
    return isr;
}

TEST_F(PicTest, MaskStartsAsPowerOnSetItAndReadsBack) {
    fresh_machine();
    EXPECT_EQ(in(kPicMaskPort), 0xB8) << "as a PC BIOS leaves it";
    out(kPicMaskPort, 0x5A);
    EXPECT_EQ(in(kPicMaskPort), 0x5A);
    fresh_machine(0x00);
    EXPECT_EQ(in(kPicMaskPort), 0x00);
}

TEST_F(PicTest, RequestLatchesOnARisingEdgeAndIsPresentedUnlessMasked) {
    drive(4, 0, true);
    EXPECT_EQ(in(kPicCommandPort), 0x10) << "IRR";
    EXPECT_TRUE(pic().int_out);
    out(kPicMaskPort, 0x10);
    EXPECT_FALSE(pic().int_out) << "masked: still requested, not presented";
    EXPECT_EQ(in(kPicCommandPort), 0x10);
    out(kPicMaskPort, 0x00);
    EXPECT_TRUE(pic().int_out);

    EXPECT_EQ(acknowledge(), 4);
    EXPECT_EQ(in(kPicCommandPort), 0x00) << "acknowledged: out of IRR";
    EXPECT_EQ(in_service(), 0x10);
    EXPECT_FALSE(pic().int_out);
    EXPECT_EQ(acknowledge(), -1);

    // The line stays high: no new edge, no new request, even after the EOI.
    out(kPicCommandPort, 0x20);
    EXPECT_EQ(in_service(), 0x00);
    EXPECT_EQ(in(kPicCommandPort), 0x00);
    drive(4, 0, false);
    drive(4, 0, true);
    EXPECT_EQ(in(kPicCommandPort), 0x10) << "low, then high again: a new edge";
}

// What the INT output told whatever it drives, in order.
std::vector<bool> heard;
void hear(bool level) {
    heard.push_back(level);
}

TEST_F(PicTest, OutputTellsEveryChangeOfIntAndNothingElse) {
    {
        const DevicesHeld held;
        pic_connect_output(hear);
    }
    heard.clear();
    drive(4, 0, true);
    drive(3, 1, true); // while INT is high already
    EXPECT_EQ(heard, (std::vector<bool>{true}));
    EXPECT_EQ(acknowledge(), 3);
    EXPECT_EQ(heard, (std::vector<bool>{true, false})) << "INTA: IRQ 4 waits behind IRQ 3";
    out(kPicCommandPort, 0x20);
    EXPECT_EQ(heard, (std::vector<bool>{true, false, true})) << "the EOI uncovers IRQ 4";
    out(kPicMaskPort, 0x10);
    out(kPicMaskPort, 0x00);
    EXPECT_EQ(heard, (std::vector<bool>{true, false, true, false, true})) << "masked, unmasked";
    EXPECT_EQ(acknowledge(), 4);
    out(kPicCommandPort, 0x20);
    EXPECT_EQ(heard, (std::vector<bool>{true, false, true, false, true, false}))
        << "INTA with nothing left; the last EOI uncovers nothing";
    EXPECT_FALSE(pic().int_out);
}

TEST_F(PicTest, RequestWithdrawnBeforeItWasAcknowledgedIsDropped) {
    drive(3, 1, true);
    drive(3, 1, false);
    EXPECT_EQ(in(kPicCommandPort), 0x00);
    EXPECT_FALSE(pic().int_out);
    EXPECT_EQ(acknowledge(), -1);
}

TEST_F(PicTest, TwoDevicesOnOneIrqDoNotHideEachOthersEdges) {
    drive(4, 0, true); // COM1
    drive(4, 2, true); // COM3, while the line is high: no edge
    EXPECT_EQ(pic().drivers[4], 0x05);
    EXPECT_EQ(acknowledge(), 4);
    out(kPicCommandPort, 0x20);
    drive(4, 0, false); // COM3 still holds the line high
    EXPECT_EQ(in(kPicCommandPort), 0x00);
    drive(4, 0, true);
    EXPECT_EQ(in(kPicCommandPort), 0x00) << "the line never went low";
    drive(4, 0, false);
    drive(4, 2, false);
    drive(4, 2, true);
    EXPECT_EQ(in(kPicCommandPort), 0x10) << "both let go, then COM3 rose again";
}

TEST_F(PicTest, LowerIrqFirstAndInServiceHoldsOffEqualAndLowerButNotHigher) {
    drive(4, 0, true);
    drive(3, 1, true);
    EXPECT_EQ(acknowledge(), 3);
    EXPECT_EQ(acknowledge(), -1) << "IRQ 4 waits behind IRQ 3 in service";
    EXPECT_FALSE(pic().int_out);
    drive(1, 0, true);
    EXPECT_TRUE(pic().int_out) << "a higher priority comes through";
    EXPECT_EQ(acknowledge(), 1);
    EXPECT_EQ(in_service(), 0x0A);
    out(kPicCommandPort, 0x20); // ends IRQ 1, the highest
    EXPECT_EQ(in_service(), 0x08);
    EXPECT_EQ(acknowledge(), -1);
    out(kPicCommandPort, 0x20);
    EXPECT_EQ(acknowledge(), 4);
}

TEST_F(PicTest, CommandsAtPort20AndWhatTheyEnd) {
    struct Row {
        const char* name;
        std::uint8_t command;
        std::uint8_t in_service_after; // with IRQ 4, then IRQ 3 above it, in service
    };
    const Row rows[] = {
        {"non-specific EOI ends the highest", 0x20, 0x10},
        {"rotate on non-specific EOI ends the highest", 0xA0, 0x10},
        {"specific EOI for IRQ 4", 0x64, 0x08},
        {"specific EOI for IRQ 3", 0x63, 0x10},
        {"rotate on specific EOI for IRQ 4", 0xE4, 0x08},
        {"specific EOI for IRQ 5, not in service", 0x65, 0x18},
        {"0x00 is no EOI", 0x00, 0x18},
        {"no operation", 0x40, 0x18},
        {"set priority", 0xC7, 0x18},
        {"rotate in automatic EOI mode, set", 0x80, 0x18},
        {"OCW3 read IRR", 0x0A, 0x18},
    };
    for (const Row& row : rows) {
        fresh_machine(0x00);
        drive(4, 0, true);
        EXPECT_EQ(acknowledge(), 4);
        drive(3, 1, true);
        EXPECT_EQ(acknowledge(), 3);
        out(kPicCommandPort, row.command);
        EXPECT_EQ(in_service(), row.in_service_after) << row.name;
    }
}

TEST_F(PicTest, Ocw3ChoosesWhatPort20ReadsUntilChosenAgain) {
    drive(4, 0, true);
    drive(3, 1, true);
    EXPECT_EQ(acknowledge(), 3);
    out(kPicCommandPort, 0x0B);
    EXPECT_EQ(in(kPicCommandPort), 0x08);
    EXPECT_EQ(in(kPicCommandPort), 0x08) << "ISR again";
    out(kPicCommandPort, 0x08); // OCW3 without the read bit: no change
    EXPECT_EQ(in(kPicCommandPort), 0x08);
    out(kPicCommandPort, 0x0A);
    EXPECT_EQ(in(kPicCommandPort), 0x10) << "IRR";
    EXPECT_EQ(in(kPicMaskPort), 0x00) << "port 0x21 reads the mask either way";
}

TEST_F(PicTest, InitialisationTakesItsWordsAndClearsTheMask) {
    struct Row {
        const char* name;
        std::uint8_t icw1;
        int words; // at port 0x21 after ICW1
    };
    const Row rows[] = {
        {"cascade, ICW4: ICW2, ICW3, ICW4", 0x11, 3},
        {"single, ICW4: ICW2, ICW4", 0x13, 2},
        {"cascade, no ICW4: ICW2, ICW3", 0x10, 2},
        {"single, no ICW4: ICW2", 0x12, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fresh_machine();
        out(kPicCommandPort, 0x0B);
        out(kPicCommandPort, row.icw1);
        EXPECT_EQ(in(kPicMaskPort), 0x00) << "ICW1 cleared the mask";
        const std::uint8_t words[] = {0x08, 0x04, 0x01};
        for (int i = 0; i < row.words; ++i) {
            out(kPicMaskPort, words[i]);
            EXPECT_EQ(in(kPicMaskPort), 0x00) << "word " << i + 2 << " taken as a mask";
        }
        out(kPicMaskPort, 0xB8);
        EXPECT_EQ(in(kPicMaskPort), 0xB8) << "the next write is the mask again";
        drive(5, 0, true);
        EXPECT_EQ(in(kPicCommandPort), 0x20) << "reads give IRR after ICW1";
        EXPECT_EQ(acknowledge(), -1) << "IRQ 5 masked by the new mask";
    }
}

} // namespace
