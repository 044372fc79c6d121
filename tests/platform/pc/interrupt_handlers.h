// What the processor and DPMI tests share: the two UARTs on IRQ 3 and 4
// raising their interrupts for received data, and a handler of the
// program's installed behind a wrapper.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "platform/pc/pc.h"
#include "platform/platform.h"

inline constexpr std::uint16_t kCom1 = 0x3F8;
inline constexpr std::uint16_t kCom2 = 0x2F8;
inline constexpr std::uint8_t kIrq3Vector = 0x0B;
inline constexpr std::uint8_t kIrq4Vector = 0x0C;
inline constexpr std::uint8_t kIrq3And4Open = 0xA0; // the BIOS mask with IRQ 3 and 4 open
inline constexpr std::uint8_t kIrq4Open = 0xA8;

// COM1 and COM2 raising their IRQs for received data.
inline void enable_receive_interrupts() {
    for (const std::uint16_t base : {kCom1, kCom2}) {
        port_out(static_cast<std::uint16_t>(base + 1), 0x01);
        port_out(static_cast<std::uint16_t>(base + 4), 0x08);
    }
}

// Installs `function` behind a wrapper on `vector`; the wrapper's address.
inline HandlerAddress install(std::uint8_t vector, EntryPoint function) {
    HandlerAddress h{program_entry_offset(function), program_code_selector()};
    EXPECT_EQ(iret_wrapper_allocate(&h), 0);
    EXPECT_EQ(dpmi_set_protected_mode_vector(vector, h), 0);
    return h;
}

// The 8259A's in-service register, read as the program would.
inline std::uint8_t pic_in_service() {
    port_out(0x20, 0x0B);
    const std::uint8_t isr = port_in(0x20);
    port_out(0x20, 0x0A);
    return isr;
}

// A handler of COM1's that holds on inside the interrupt until released,
// for the tests of what another thread's access waits for.
inline std::atomic<bool> handler_running{false};
inline std::atomic<bool> release_handler{false};
inline std::atomic<int> slow_entries{0};

inline void slow_handler() {
    ++slow_entries;
    handler_running = true;
    while (!release_handler) {
        std::this_thread::yield();
    }
    port_in(kCom1 + 0);
    port_out(0x20, 0x20);
    handler_running = false;
}

// What `call` did on a thread of its own while the slow handler ran in an
// interrupt that a third thread delivered (holding the devices throughout).
struct CallDuringHandler {
    bool went_through_while_running; // it returned within 50 ms, the handler still running
    bool returned_before_handler;    // once released, it had returned before the handler
};

inline CallDuringHandler call_during_slow_handler(const std::function<void()>& call) {
    handler_running = false;
    release_handler = false;
    std::thread line([] { pc_receive_character(1, 'A'); });
    while (!handler_running) {
        std::this_thread::yield();
    }
    std::atomic<bool> returned{false};
    std::atomic<bool> returned_while_running{false};
    std::thread caller([&] {
        call();
        returned_while_running = handler_running.load();
        returned = true;
    });
    // Time for the call to get as far as it can.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const bool went_through = returned.load();
    release_handler = true;
    caller.join();
    line.join();
    return {went_through, returned_while_running.load()};
}
