#include "serial/serial_driver.h"

#include "monitor/serial_config.h"
#include "serial/line_assembler.h"

std::uint8_t install_guard = kInstallGuardAtLoad;
HandlerAddress old_vector;
HandlerAddress new_vector;
std::uint8_t saved_pic_mask;
std::atomic<std::uint32_t> serial_bytes_read;

namespace {

constexpr std::uint16_t kPicCommand = 0x20;
constexpr std::uint16_t kPicMask = 0x21;
constexpr std::uint8_t kEndOfInterrupt = 0x20;

// UART registers, as offsets from io_base.
constexpr std::uint16_t kRbr = 0; // THR on writing; DLL under DLAB
constexpr std::uint16_t kIer = 1; // DLM under DLAB
constexpr std::uint16_t kIir = 2; // FCR on writing
constexpr std::uint16_t kLcr = 3;
constexpr std::uint16_t kMcr = 4;
constexpr std::uint16_t kLsr = 5;
constexpr std::uint16_t kMsr = 6;

constexpr std::uint8_t kLcrDlab = 0x80;
constexpr std::uint8_t kLsrThrEmpty = 0x20;
constexpr std::uint32_t kUartClock = 1843200;

// Whether serial_close may write the mask back: only once it was saved.
bool mask_saved = false;

std::uint16_t uart_port(std::uint16_t offset) {
    return static_cast<std::uint16_t>(serial_config.io_base + offset);
}

} // namespace

int serial_open() {
    if (install_guard != kInstallGuardAtLoad) {
        return 0;
    }
    install_guard = 0;
    mask_saved = false;

    const auto vector = static_cast<std::uint8_t>(serial_config.irq_vector);
    if (dpmi_get_protected_mode_vector(vector, &old_vector) != 0) {
        return -1;
    }

    new_vector.entry_offset = program_entry_offset(serial_isr);
    new_vector.entry_selector = program_code_selector();
    if (iret_wrapper_allocate(&new_vector) != 0) {
        return -2;
    }

    // The command line documents 50 to 115200; in that range the divisor
    // runs from 2304 to 1 and fits the latch.
    const std::uint32_t divisor = kUartClock / (16u * serial_config.baud);

    // From here on the exit handler runs even if a later step fails.
    exit_handler_register(serial_close);

    const auto lcr = static_cast<std::uint8_t>(((serial_config.data_bits - 5) & 3) |
                                               (((serial_config.stop_bits - 1) & 1) << 2) |
                                               ((serial_config.parity & 7) << 3) | kLcrDlab);

    port_out(uart_port(kLcr), lcr);
    port_out(uart_port(kRbr), static_cast<std::uint8_t>(divisor & 0xFF));
    port_out(uart_port(kIer), static_cast<std::uint8_t>((divisor >> 8) & 0xFF));
    port_out(uart_port(kLcr), static_cast<std::uint8_t>(port_in(uart_port(kLcr)) & ~kLcrDlab));
    // The FIFOs are left as found: off after a reset and after serial_close.
    port_out(uart_port(kMsr), 0x00);
    port_out(uart_port(kMcr), 0x0F); // DTR, RTS, OUT1, and OUT2, which gates the IRQ line
    port_out(uart_port(kIer), 0x01); // received data available, nothing else

    if (dpmi_set_protected_mode_vector(vector, new_vector) != 0) {
        return -3;
    }

    saved_pic_mask = port_in(kPicMask);
    mask_saved = true;
    if (vector == 0x0B) {
        port_out(kPicMask, static_cast<std::uint8_t>(saved_pic_mask & 0xF7)); // IRQ 3
    } else if (vector == 0x0C) {
        port_out(kPicMask, static_cast<std::uint8_t>(saved_pic_mask & 0xEF)); // IRQ 4
    }
    return 0;
}

// Each interrupt delivered through the wrapper runs this from its first step
// to its last: the platform takes interrupts one at a time and the next only
// after the wrapper has returned. The STI below therefore cannot let a
// second entry in that would be dismissed half-way; an interrupt raised in
// that window stays requested at the 8259, whose in-service bit the EOI has
// just cleared, and comes in afterwards to read its own byte and send its
// own EOI.
void serial_isr() {
    cpu_disable_interrupts();
    const std::uint8_t iir = port_in(uart_port(kIir));
    if ((iir & 0x06) == 0x04) {
        // Received data, or a FIFO's character time-out (bit 3 not looked at).
        rx_accept_byte(port_in(uart_port(kRbr)));
        serial_bytes_read.store(serial_bytes_read.load(std::memory_order_relaxed) + 1,
                                std::memory_order_relaxed);
    }
    port_out(kPicCommand, kEndOfInterrupt);
    cpu_enable_interrupts();
}

void serial_close() {
    dpmi_set_protected_mode_vector(static_cast<std::uint8_t>(serial_config.irq_vector), old_vector);
    iret_wrapper_free(&new_vector);
    port_out(kPicCommand, 0x00); // 0x00, not the EOI command
    if (mask_saved) {
        port_out(kPicMask, saved_pic_mask);
    }
    port_out(uart_port(kIer), 0x00);
    port_out(uart_port(kIir), 0x00); // FCR: FIFOs off
    port_out(uart_port(kLcr), 0x03);
    port_out(uart_port(kMcr), 0x00);
}

void serial_put_byte(std::uint8_t byte) {
    while ((port_in(uart_port(kLsr)) & kLsrThrEmpty) == 0) {
    }
    port_out(uart_port(kRbr), byte);
}
