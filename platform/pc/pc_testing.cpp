#include "platform/pc/pc_testing.h"

#include <mutex>

#include "platform/pc/interrupts.h"
#include "platform/pc/pic.h"
#include "platform/pc/port_bus.h"
#include "platform/pc/uart.h"

void pc_reset(std::uint8_t pic_mask) {
    {
        std::lock_guard lock(port_bus_mutex());
        port_bus_reset();
        uart_reset_all();
        pic_reset(pic_mask);
    }
    interrupts_reset();
    pc_forget_exit_handlers();
    pc_trace_stop();
}
