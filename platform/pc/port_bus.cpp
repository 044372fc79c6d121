#include "platform/pc/port_bus.h"

#include <array>
#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "platform/pc/interrupts.h"
#include "platform/pc/pc_testing.h"
#include "platform/pc/pic.h"
#include "platform/pc/uart.h"
#include "platform/platform.h"

namespace {

struct Attachment {
    std::uint16_t first;
    std::uint16_t count;
    PortDevice* device;
};

// A PC has a handful of devices; a short list searched newest first is
// faster than a table of 65536 entries and lets a test cover a UART with a
// scripted device.
constexpr int kMaxAttachments = 16;
std::array<Attachment, kMaxAttachments> attachments;
int attachment_count = 0;

std::mutex bus_mutex;
bool wired = false; // the PC's own devices are on the bus

void wire_standard_devices() {
    attachment_count = 0;
    attachments[static_cast<std::size_t>(attachment_count++)] = {kPicCommandPort, 2, &pic_device()};
    for (int com = 1; com <= 4; ++com) {
        attachments[static_cast<std::size_t>(attachment_count++)] = {
            kComPorts[static_cast<std::size_t>(com - 1)].base, 8, &uart_device(com)};
    }
    wired = true;
}

// The trace is for tests: a fixed array, so that an access from the
// interrupt path never allocates.
constexpr int kTraceCapacity = 4096;
constexpr int kTraceLine = 48;
std::mutex trace_mutex;
std::array<std::array<char, kTraceLine>, kTraceCapacity> trace_lines;
int trace_count = 0;
std::atomic<bool> trace_on{false};

const Attachment* find(std::uint16_t port) {
    if (!wired) {
        wire_standard_devices();
    }
    for (int i = attachment_count - 1; i >= 0; --i) {
        const Attachment& a = attachments[static_cast<std::size_t>(i)];
        if (port >= a.first && port - a.first < a.count) {
            return &a;
        }
    }
    return nullptr;
}

} // namespace

std::mutex& port_bus_mutex() {
    return bus_mutex;
}

void port_bus_reset() {
    wire_standard_devices();
}

void port_bus_attach(std::uint16_t first, std::uint16_t count, PortDevice* device) {
    std::lock_guard lock(bus_mutex);
    if (!wired) {
        wire_standard_devices();
    }
    if (attachment_count < kMaxAttachments) {
        attachments[static_cast<std::size_t>(attachment_count++)] = {first, count, device};
    }
}

void port_bus_detach(PortDevice* device) {
    std::lock_guard lock(bus_mutex);
    int kept = 0;
    for (int i = 0; i < attachment_count; ++i) {
        if (attachments[static_cast<std::size_t>(i)].device != device) {
            attachments[static_cast<std::size_t>(kept++)] =
                attachments[static_cast<std::size_t>(i)];
        }
    }
    attachment_count = kept;
}

std::uint8_t port_in(std::uint16_t port) {
    PortDevice* device = nullptr;
    std::uint8_t value = 0xFF; // an open ISA bus floats high
    {
        std::lock_guard lock(bus_mutex);
        if (const Attachment* a = find(port)) {
            device = a->device;
            value = device->read(static_cast<std::uint16_t>(port - a->first));
        }
        if (pc_tracing()) {
            pc_trace("in %02X %02X", port, value);
        }
    }
    if (device != nullptr) {
        device->after_access();
    }
    return value;
}

void port_out(std::uint16_t port, std::uint8_t value) {
    PortDevice* device = nullptr;
    {
        std::lock_guard lock(bus_mutex);
        if (pc_tracing()) {
            pc_trace("out %02X %02X", port, value);
        }
        if (const Attachment* a = find(port)) {
            device = a->device;
            device->write(static_cast<std::uint16_t>(port - a->first), value);
        }
    }
    if (device != nullptr) {
        device->after_access();
    }
    // An unmasked IRQ, an EOI or a newly enabled UART interrupt is taken at
    // once, as the processor would take it after this OUT.
    pc_deliver_interrupts();
}

bool pc_tracing() {
    return trace_on.load(std::memory_order_relaxed);
}

void pc_trace(const char* format, ...) {
    std::lock_guard lock(trace_mutex);
    if (!trace_on.load(std::memory_order_relaxed)) {
        return;
    }
    // Full: the newest line takes the last place, so that a long polling
    // loop still shows how it ended.
    const int slot = trace_count < kTraceCapacity ? trace_count++ : kTraceCapacity - 1;
    va_list args;
    va_start(args, format);
    // va_start is right above; the analyzer does not see it through glibc's va_list.
    // NOLINTNEXTLINE(clang-analyzer-valist.Uninitialized)
    std::vsnprintf(trace_lines[static_cast<std::size_t>(slot)].data(), kTraceLine, format, args);
    va_end(args);
}

void pc_trace_start() {
    std::lock_guard lock(trace_mutex);
    trace_count = 0;
    trace_on.store(true);
}

void pc_trace_stop() {
    std::lock_guard lock(trace_mutex);
    trace_count = 0;
    trace_on.store(false);
}

std::vector<std::string> pc_trace_take() {
    std::lock_guard lock(trace_mutex);
    std::vector<std::string> lines;
    lines.reserve(static_cast<std::size_t>(trace_count));
    for (int i = 0; i < trace_count; ++i) {
        lines.emplace_back(trace_lines[static_cast<std::size_t>(i)].data());
    }
    trace_count = 0;
    return lines;
}
