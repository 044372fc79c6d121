#include "platform/pc/interrupts.h"

#include <array>
#include <atomic>
#include <mutex>
#include <thread>

#include "platform/pc/machine.h"
#include "platform/pc/pc_testing.h"
#include "platform/pc/pic.h"
#include "platform/pc/port_bus.h"
#include "platform/platform.h"

namespace {

// Selectors and offsets. The program's entry points and the wrappers share
// the program's code selector, as a run-time library's wrappers do; the
// host's default handlers have a selector of their own.
constexpr std::uint16_t kProgramSelector = 0x00A7;
constexpr std::uint16_t kHostSelector = 0x0008;
constexpr std::uint32_t kEntryBase = 0x00001000; // program entry n at base + 16 n
constexpr std::uint32_t kEntryStride = 16;
constexpr std::uint32_t kWrapperBase = 0x00F00000; // wrapper n at base + 64 n
constexpr std::uint32_t kWrapperStride = 64;
constexpr std::uint32_t kDefaultBase = 0x00000100; // host default for vector v at base + 4 v

constexpr int kMaxEntries = 64;
constexpr int kMaxWrappers = 16;
constexpr int kNone = -1;
constexpr int kChecking = 256;

std::uint64_t pack(const HandlerAddress& h) {
    return (static_cast<std::uint64_t>(h.entry_selector) << 32) | h.entry_offset;
}

HandlerAddress unpack(std::uint64_t v) {
    return {static_cast<std::uint32_t>(v), static_cast<std::uint16_t>(v >> 32)};
}

// Entry points are only ever added; the interrupt path reads them without a lock.
std::mutex entries_mutex;
std::array<std::atomic<EntryPoint>, kMaxEntries> entries{};
std::atomic<int> entry_count{0};

struct Wrapper {
    std::atomic<bool> allocated{false};
    std::atomic<EntryPoint> target{nullptr};
};
std::mutex wrappers_mutex;
std::array<Wrapper, kMaxWrappers> wrappers;

// 0 stands for the host's default handler of the vector.
std::array<std::atomic<std::uint64_t>, 256> vectors{};

// The processor's interrupt flag as the program sees it outside handlers.
std::atomic<bool> interrupt_flag{true};
// The vector being dispatched, kChecking while one is being looked for, or
// kNone: setting a vector, freeing a wrapper and CLI wait for it.
std::atomic<int> in_flight_vector{kNone};
std::atomic<std::uint64_t> in_flight_entry{0};
// One dispatcher at a time; a request made while another thread dispatches
// is taken by that thread before it lets go.
std::atomic<bool> dispatching{false};
std::atomic<bool> dispatch_requested{false};
std::atomic<int> stray_count{0};

// Set on the thread that runs a handler: the handler's own CLI and STI, the
// interrupt flag inside the interrupt, which the wrapper's IRET replaces.
thread_local bool in_handler = false;
thread_local bool handler_flag = false;

struct Faults {
    std::atomic<bool> get_vector{false};
    std::atomic<bool> wrapper_allocate{false};
    std::atomic<bool> set_vector{false};
};
Faults faults;

bool take_fault(std::atomic<bool>& armed) {
    return armed.exchange(false);
}

HandlerAddress default_handler(int vector) {
    return {kDefaultBase + 4u * static_cast<std::uint32_t>(vector), kHostSelector};
}

void wait_while(const std::atomic<int>& word, int value) {
    while (word.load() == value) {
        std::this_thread::yield();
    }
}

int wrapper_index(const HandlerAddress& h) {
    if (h.entry_selector != kProgramSelector || h.entry_offset < kWrapperBase) {
        return -1;
    }
    const std::uint32_t d = h.entry_offset - kWrapperBase;
    if (d % kWrapperStride != 0 || d / kWrapperStride >= kMaxWrappers) {
        return -1;
    }
    return static_cast<int>(d / kWrapperStride);
}

EntryPoint program_entry(const HandlerAddress& h) {
    if (h.entry_selector != kProgramSelector || h.entry_offset < kEntryBase) {
        return nullptr;
    }
    const std::uint32_t d = h.entry_offset - kEntryBase;
    if (d % kEntryStride != 0 ||
        d / kEntryStride >= static_cast<std::uint32_t>(entry_count.load())) {
        return nullptr;
    }
    return entries[d / kEntryStride].load();
}

// Runs what the vector names, as the processor entering it through an
// interrupt gate: the flag is clear inside, and IRET brings back the
// program's own flag, which the handler never touched.
void enter(std::uint64_t packed, int vector) {
    const HandlerAddress h = unpack(packed);
    in_handler = true;
    handler_flag = false;
    if (h.entry_selector == kHostSelector &&
        h.entry_offset == default_handler(vector).entry_offset) {
        // The host's default for a hardware interrupt acknowledges it and
        // nothing else; for the other vectors it returns at once.
        if (vector >= kPicVectorBase && vector < kPicVectorBase + 8) {
            port_out(kPicCommandPort, 0x20);
        }
    } else if (const int w = wrapper_index(h); w >= 0) {
        Wrapper& wrapper = wrappers[static_cast<std::size_t>(w)];
        EntryPoint target = wrapper.target.load();
        // Checked after in_flight_entry was published, so that a wrapper is
        // either freed before this point or waited for.
        if (wrapper.allocated.load() && target != nullptr) {
            // The wrapper's register saving, data selector and stack switch
            // are the host thread's own here; what remains is the call.
            target();
        } else {
            stray_count.fetch_add(1);
        }
    } else {
        // A freed wrapper, a plain function without one (its RET would not
        // return from the interrupt) or no code at all: on the PC this
        // crashes. Here the interrupt stays in service, blocking its IRQ.
        stray_count.fetch_add(1);
    }
    in_handler = false;
}

std::uint64_t vector_entry(int vector) {
    const std::uint64_t packed = vectors[static_cast<std::size_t>(vector)].load();
    return packed != 0 ? packed : pack(default_handler(vector));
}

bool deliver_one() {
    in_flight_vector.store(kChecking);
    if (!interrupt_flag.load()) {
        in_flight_vector.store(kNone);
        return false;
    }
    int irq = 0;
    {
        std::lock_guard lock(port_bus_mutex());
        irq = pic_acknowledge();
    }
    if (irq < 0) {
        in_flight_vector.store(kNone);
        return false;
    }
    const int vector = kPicVectorBase + irq;
    in_flight_vector.store(vector);
    const std::uint64_t packed = vector_entry(vector);
    in_flight_entry.store(packed);
    enter(packed, vector);
    in_flight_entry.store(0);
    in_flight_vector.store(kNone);
    machine_post_event();
    return true;
}

} // namespace

void pc_deliver_interrupts() {
    if (in_handler) {
        // The running handler's wrapper returns first. Whatever became
        // pending meanwhile is taken by the loop below on its way out.
        return;
    }
    dispatch_requested.store(true);
    for (;;) {
        if (dispatching.exchange(true)) {
            return; // that thread sees the request after its current round
        }
        while (dispatch_requested.exchange(false)) {
            while (deliver_one()) {
            }
        }
        dispatching.store(false);
        if (!dispatch_requested.load()) {
            return;
        }
    }
}

void interrupts_reset() {
    for (auto& v : vectors) {
        v.store(0);
    }
    std::lock_guard lock(wrappers_mutex);
    for (Wrapper& w : wrappers) {
        w.allocated.store(false);
        w.target.store(nullptr);
    }
    interrupt_flag.store(true);
    faults.get_vector.store(false);
    faults.wrapper_allocate.store(false);
    faults.set_vector.store(false);
    stray_count.store(0);
}

bool cpu_in_interrupt() {
    return in_handler;
}

void cpu_disable_interrupts() {
    if (in_handler) {
        handler_flag = false;
        return;
    }
    interrupt_flag.store(false);
    // An interrupt already being taken when CLI came finishes first, as it
    // would have on one processor before this instruction ran.
    while (in_flight_vector.load() != kNone) {
        std::this_thread::yield();
    }
}

void cpu_enable_interrupts() {
    if (in_handler) {
        // Opens the window between a handler's STI and its wrapper's IRET.
        // Interrupts are taken one at a time: one that comes now stays
        // requested at the controller and is taken once the wrapper has
        // returned, so it is never entered and dismissed half-way.
        handler_flag = true;
        return;
    }
    interrupt_flag.store(true);
    pc_deliver_interrupts();
}

std::uint16_t program_code_selector() {
    return kProgramSelector;
}

std::uint32_t program_entry_offset(EntryPoint function) {
    std::lock_guard lock(entries_mutex);
    const int n = entry_count.load();
    for (int i = 0; i < n; ++i) {
        if (entries[static_cast<std::size_t>(i)].load() == function) {
            return kEntryBase + kEntryStride * static_cast<std::uint32_t>(i);
        }
    }
    if (n == kMaxEntries) {
        return 0; // names nothing: a wrapper around it cannot be allocated
    }
    entries[static_cast<std::size_t>(n)].store(function);
    entry_count.store(n + 1);
    return kEntryBase + kEntryStride * static_cast<std::uint32_t>(n);
}

int dpmi_get_protected_mode_vector(std::uint8_t vector, HandlerAddress* handler) {
    if (take_fault(faults.get_vector)) {
        pc_trace("get_vector %02X failed", vector);
        return 0x8022; // invalid selector, what a host answers for a bad call
    }
    *handler = unpack(vector_entry(vector));
    pc_trace("get_vector %02X", vector);
    return 0;
}

int dpmi_set_protected_mode_vector(std::uint8_t vector, const HandlerAddress& handler) {
    if (take_fault(faults.set_vector)) {
        pc_trace("set_vector %02X %04X:%08X failed", vector, handler.entry_selector,
                 handler.entry_offset);
        return 0x8022;
    }
    vectors[vector].store(pack(handler));
    pc_trace("set_vector %02X %04X:%08X", vector, handler.entry_selector, handler.entry_offset);
    // From our return on, no interrupt goes to the old handler.
    if (!in_handler) {
        wait_while(in_flight_vector, vector);
    }
    return 0;
}

int iret_wrapper_allocate(HandlerAddress* handler) {
    const HandlerAddress target = *handler;
    if (take_fault(faults.wrapper_allocate)) {
        pc_trace("wrapper_allocate %04X:%08X failed", target.entry_selector, target.entry_offset);
        return -1;
    }
    EntryPoint function = program_entry(target);
    std::lock_guard lock(wrappers_mutex);
    for (std::size_t i = 0; function != nullptr && i < wrappers.size(); ++i) {
        if (!wrappers[i].allocated.load()) {
            wrappers[i].target.store(function);
            wrappers[i].allocated.store(true);
            *handler = {kWrapperBase + kWrapperStride * static_cast<std::uint32_t>(i),
                        kProgramSelector};
            pc_trace("wrapper_allocate %04X:%08X", target.entry_selector, target.entry_offset);
            return 0;
        }
    }
    pc_trace("wrapper_allocate %04X:%08X failed", target.entry_selector, target.entry_offset);
    return -1;
}

int iret_wrapper_free(HandlerAddress* handler) {
    const int w = wrapper_index(*handler);
    std::unique_lock lock(wrappers_mutex);
    if (w < 0 || !wrappers[static_cast<std::size_t>(w)].allocated.load()) {
        pc_trace("wrapper_free %04X:%08X failed", handler->entry_selector, handler->entry_offset);
        return -1;
    }
    wrappers[static_cast<std::size_t>(w)].allocated.store(false);
    lock.unlock();
    pc_trace("wrapper_free %04X:%08X", handler->entry_selector, handler->entry_offset);
    // Its code must not go while an interrupt still runs in it.
    if (!in_handler) {
        const std::uint64_t mine = pack(*handler);
        while (in_flight_entry.load() == mine) {
            std::this_thread::yield();
        }
    }
    return 0;
}

void pc_fail_next(PcService service) {
    switch (service) {
    case PcService::get_vector:
        faults.get_vector.store(true);
        break;
    case PcService::wrapper_allocate:
        faults.wrapper_allocate.store(true);
        break;
    case PcService::set_vector:
        faults.set_vector.store(true);
        break;
    }
}

int pc_stray_interrupts() {
    return stray_count.load();
}
