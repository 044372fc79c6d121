// The glyphs of code page 437, the PC's character set in text mode, that
// the pages draw with. The texts themselves write the degree sign as
// "\xF8".
#pragma once

#include <cstdint>

inline constexpr std::uint8_t kGlyphLightShade = 0xB0;     // ░
inline constexpr std::uint8_t kGlyphMediumShade = 0xB1;    // ▒
inline constexpr std::uint8_t kGlyphDarkShade = 0xB2;      // ▓
inline constexpr std::uint8_t kGlyphFullBlock = 0xDB;      // █
inline constexpr std::uint8_t kGlyphLowerHalf = 0xDC;      // ▄
inline constexpr std::uint8_t kGlyphBoxDown = 0xB3;        // │
inline constexpr std::uint8_t kGlyphBoxDownLeft = 0xB4;    // ┤
inline constexpr std::uint8_t kGlyphBoxAcross = 0xC4;      // ─
inline constexpr std::uint8_t kGlyphBoxTopLeft = 0xDA;     // ┌
inline constexpr std::uint8_t kGlyphBoxTopRight = 0xBF;    // ┐
inline constexpr std::uint8_t kGlyphBoxBottomLeft = 0xC0;  // └
inline constexpr std::uint8_t kGlyphBoxBottomRight = 0xD9; // ┘
inline constexpr std::uint8_t kGlyphDegree = 0xF8;         // °
inline constexpr std::uint8_t kGlyphBullet = 0xF9;         // ∙
inline constexpr std::uint8_t kGlyphMiddleDot = 0xFA;      // ·
