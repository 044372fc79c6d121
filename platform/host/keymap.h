// What the terminal sends for a key, as the key code the BIOS gives for the
// same key on the PC's keyboard.
#pragma once

#include <cstdint>

// `ch` as wget_wch returned it; `function_key` when that was KEY_CODE_YES.
// Returns -1 for keys the PC keyboard has no code for (and for a resize).
int bios_key_code(bool function_key, std::uint32_t ch);
