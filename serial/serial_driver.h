// The UART driver: programs the port of serial_config, installs serial_isr
// behind an IRET wrapper on the port's interrupt vector and unmasks its IRQ
// at the master 8259A; serial_close, an exit handler, undoes it.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/platform.h"

// 0 installed (or a later call, which does nothing); -1 reading the old
// vector failed; -2 allocating the wrapper failed; -3 setting the vector failed.
int serial_open();
void serial_isr();
void serial_close();
void serial_put_byte(std::uint8_t byte);

// Hook state.
inline constexpr std::uint8_t kInstallGuardAtLoad = 0x5A; // the letter Z
extern std::uint8_t install_guard; // kInstallGuardAtLoad until serial_open is first called
extern HandlerAddress old_vector;  // these three zero at load
extern HandlerAddress new_vector;
extern std::uint8_t saved_pic_mask;

// The bytes serial_isr has read from RBR since start, wrapping at 2^32:
// how the rest of the program learns that characters arrive, whether or
// not they make lines. Written by the handler alone (a load and a store, no
// locked instruction); zero at load.
extern std::atomic<std::uint32_t> serial_bytes_read;
