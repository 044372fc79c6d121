#include "platform/pc/pic.h"

#include <bit>

#include "platform/pc/cpu.h"
#include "platform/pc/port_bus.h"

namespace {

constexpr Pic power_on(std::uint8_t mask) {
    Pic p{};
    p.imr = mask;
    return p;
}

// The mask a PC BIOS leaves: timer, keyboard, cascade and floppy open.
constinit Pic pic = power_on(0xB8);

std::uint8_t bit(int n) {
    return static_cast<std::uint8_t>(1u << n);
}

// The IRQ the controller presents to the processor, or -1: the requested,
// unmasked line of highest priority (the lowest number), unless one of equal
// or higher priority is in service (fully nested mode).
[[gnu::always_inline]] inline int presented() {
    const unsigned requests = static_cast<unsigned>(pic.irr & ~pic.imr) & 0xFFu;
    if (requests == 0) {
        return -1;
    }
    const int irq = std::countr_zero(requests);
    if (pic.isr != 0 && std::countr_zero(static_cast<unsigned>(pic.isr)) <= irq) {
        return -1;
    }
    return irq;
}

// The one place that decides the INT line, called after every change.
[[gnu::always_inline]] inline void update_output() {
    const bool level = presented() >= 0;
    if (level != pic.int_out) {
        pic.int_out = level;
        cpu_interrupt_line(level);
    }
}

// A non-specific EOI ends the in-service IRQ of highest priority: the
// lowest bit set.
void end_highest_in_service() {
    pic.isr = static_cast<std::uint8_t>(pic.isr & (pic.isr - 1));
}

void command(std::uint8_t value) {
    if ((value & 0x10) != 0) {
        // ICW1 starts an initialisation. The words that follow at port 0x21
        // are taken and change nothing: the host keeps the vector base and
        // the edge-triggered, fully nested mode, as a real DPMI host, which
        // owns the controller's programming, also does.
        pic.init_ic = value;
        pic.init_step = 2;
        // As on the chip: the mask is cleared and reads give IRR again.
        pic.imr = 0;
        pic.read_isr = false;
        return;
    }
    if ((value & 0x08) != 0) {
        // OCW3: the register that reads of port 0x20 return. Poll and special
        // mask mode are not modelled.
        if ((value & 0x02) != 0) {
            pic.read_isr = (value & 0x01) != 0;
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
        end_highest_in_service();
        break;
    case 0x60: // specific EOI
    case 0xE0: // rotate on specific EOI
        pic.isr = static_cast<std::uint8_t>(pic.isr & ~bit(level));
        break;
    default: // 0x00, 0x40 (no operation), 0x80, 0xC0 (set priority)
        break;
    }
}

void mask_port(std::uint8_t value) {
    if (pic.init_step == 0) {
        pic.imr = value;
        return;
    }
    // ICW2, then ICW3 unless single (ICW1 bit 1), then ICW4 if ICW1 bit 0 asked for it.
    int next = pic.init_step + 1;
    if (next == 3 && (pic.init_ic & 0x02) != 0) {
        next = 4;
    }
    if (next == 4 && (pic.init_ic & 0x01) == 0) {
        next = 5;
    }
    pic.init_step = next == 5 ? 0 : next;
}

class PicPorts final : public PortDevice {
  public:
    std::uint8_t read(std::uint16_t offset) override {
        if (offset == 1) {
            return pic.imr;
        }
        return pic.read_isr ? pic.isr : pic.irr;
    }
    void write(std::uint16_t offset, std::uint8_t value) override {
        if (offset == 1) {
            mask_port(value);
        } else {
            command(value);
        }
        update_output();
    }
};

PicPorts ports;

} // namespace

PortDevice& pic_ports() {
    return ports;
}

void pic_reset(std::uint8_t mask) {
    pic = power_on(mask);
    cpu_interrupt_line(false);
}

const Pic& pic_state() {
    return pic;
}

void pic_drive(int irq, int device, bool level) {
    const auto was = pic.drivers[irq];
    pic.drivers[irq] = static_cast<std::uint8_t>(level ? was | bit(device) : was & ~bit(device));
    const bool high = pic.drivers[irq] != 0;
    if (high && was == 0) {
        pic.irr = static_cast<std::uint8_t>(pic.irr | bit(irq)); // rising edge
    } else if (!high) {
        // A request withdrawn before it was acknowledged is dropped. The chip
        // would answer an acknowledge cycle already under way with a spurious
        // IRQ 7; here acknowledge and request are never in flight together.
        pic.irr = static_cast<std::uint8_t>(pic.irr & ~bit(irq));
    }
    update_output();
}

int pic_acknowledge() {
    const int irq = presented();
    if (irq >= 0) {
        pic.irr = static_cast<std::uint8_t>(pic.irr & ~bit(irq));
        pic.isr = static_cast<std::uint8_t>(pic.isr | bit(irq));
        update_output();
    }
    return irq;
}
