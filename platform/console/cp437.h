// Code page 437, the PC's screen font, as Unicode: every one of the 256
// bytes has a glyph, the control range included (0x01 is a smiley, 0x1B an
// arrow), so that no byte of a cell ever reaches a terminal as a control code.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

extern const std::array<char32_t, 256> cp437_unicode;

// The glyph of `byte` in UTF-8, for a terminal or a text stream. Byte 0 is
// shown as a blank. Returns the number of bytes written to out (1 to 3).
std::size_t cp437_to_utf8(std::uint8_t byte, char out[4]);
