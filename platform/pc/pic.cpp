#include "platform/pc/pic.h"

#include "platform/pc/port_bus.h"
#include "platform/pc/private/pic.h"

namespace {

constexpr Pic power_on(std::uint8_t mask) {
    Pic p{};
    p.imr = mask;
    return p;
}

} // namespace

// The mask a PC BIOS leaves: timer, keyboard, cascade and floppy open.
constinit Pic pic_chip = power_on(0xB8);

namespace {

void unconnected(bool) {}

} // namespace

constinit PicOutput pic_output = unconnected;

namespace {

std::uint8_t bit(int n) {
    return static_cast<std::uint8_t>(1u << n);
}

void command(std::uint8_t value) {
    // The command every handler ends with, first.
    if (value == 0x20) {
        pic_end_of_interrupt(); // non-specific EOI
        return;
    }
    if ((value & 0x10) != 0) {
        // ICW1 starts an initialisation. The words that follow at port 0x21
        // are taken and change nothing: the host keeps the vector base and
        // the edge-triggered, fully nested mode, as a real DPMI host, which
        // owns the controller's programming, also does.
        pic_chip.init_ic = value;
        pic_chip.init_step = 2;
        // As on the chip: the mask is cleared and reads give IRR again.
        pic_chip.imr = 0;
        pic_chip.read_isr = false;
        return;
    }
    if ((value & 0x08) != 0) {
        // OCW3: the register that reads of port 0x20 return. Poll and special
        // mask mode are not modelled.
        if ((value & 0x02) != 0) {
            pic_chip.read_isr = (value & 0x01) != 0;
        }
        return;
    }
    // OCW2. Priority rotation is not modelled: the commands that combine an
    // EOI with a rotation do the EOI alone, the others do nothing. 0x00
    // (rotate in automatic EOI mode, clear) is one of those, not an EOI.
    const int level = value & 0x07;
    switch (value & 0xE0) {
    case 0x20: // non-specific EOI
    case 0xA0: // rotate on non-specific EOI
        pic_end_of_interrupt();
        break;
    case 0x60: // specific EOI
    case 0xE0: // rotate on specific EOI
        pic_chip.isr = static_cast<std::uint8_t>(pic_chip.isr & ~bit(level));
        break;
    default: // 0x00, 0x40 (no operation), 0x80, 0xC0 (set priority)
        break;
    }
}

void mask_port(std::uint8_t value) {
    if (pic_chip.init_step == 0) {
        pic_chip.imr = value;
        return;
    }
    // ICW2, then ICW3 unless single (ICW1 bit 1), then ICW4 if ICW1 bit 0 asked for it.
    int next = pic_chip.init_step + 1;
    if (next == 3 && (pic_chip.init_ic & 0x02) != 0) {
        next = 4;
    }
    if (next == 4 && (pic_chip.init_ic & 0x01) == 0) {
        next = 5;
    }
    pic_chip.init_step = next == 5 ? 0 : next;
}

class PicPorts final : public PortDevice {
  public:
    std::uint8_t read(std::uint16_t offset) override {
        if (offset == 1) {
            return pic_chip.imr;
        }
        return pic_chip.read_isr ? pic_chip.isr : pic_chip.irr;
    }
    void write(std::uint16_t offset, std::uint8_t value) override {
        if (offset == 1) {
            mask_port(value);
        } else {
            command(value);
        }
        pic_update_output();
    }
};

PicPorts ports;

} // namespace

PortDevice& pic_ports() {
    return ports;
}

void pic_connect_output(PicOutput output) {
    pic_output = output != nullptr ? output : unconnected;
}

void pic_reset(std::uint8_t mask) {
    pic_chip = power_on(mask);
    pic_output(false);
}

const Pic& pic_state() {
    return pic_chip;
}
