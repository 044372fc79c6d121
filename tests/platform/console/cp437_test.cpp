// The code-page-437 glyphs the terminal shows for each byte of a cell.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <cwchar>
#include <set>
#include <string>

#include "platform/console/cp437.h"

namespace {

std::string utf8(std::uint8_t byte) {
    char out[4];
    return std::string(out, cp437_to_utf8(byte, out));
}

TEST(Cp437, GlyphsOfTheBytesTheScreenUses) {
    const struct {
        const char* name;
        std::uint8_t byte;
        const char* glyph;
    } cases[] = {
        {"degree sign", 0xF8, "\u00B0"},  {"full block", 0xDB, "\u2588"},
        {"smiley", 0x01, "\u263A"},       {"nul is a blank", 0x00, " "},
        {"escape arrow", 0x1B, "\u2190"}, {"bell bullet", 0x07, "\u2022"},
        {"backspace", 0x08, "\u25D8"},    {"carriage return", 0x0D, "\u266A"},
        {"line feed", 0x0A, "\u25D9"},    {"house", 0x7F, "\u2302"},
        {"C cedilla", 0x80, "\u00C7"},    {"cent, not CSI", 0x9B, "\u00A2"},
        {"light shade", 0xB0, "\u2591"},  {"alpha", 0xE0, "\u03B1"},
        {"letter A", 'A', "A"},           {"no-break space", 0xFF, "\u00A0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf8(c.byte), c.glyph) << c.name;
    }
}

// Whatever a receiver puts into a field, no byte of a cell reaches the
// terminal as a control code, and each takes one column.
TEST(Cp437, EveryGlyphIsPrintableAndOneColumnWide) {
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    std::set<char32_t> seen;
    for (int byte = 0; byte < 256; ++byte) {
        const char32_t glyph = cp437_unicode[static_cast<std::size_t>(byte)];
        EXPECT_GE(glyph, 0x20u) << byte;
        EXPECT_FALSE(glyph >= 0x7F && glyph < 0xA0) << byte;
        EXPECT_EQ(wcwidth(static_cast<wchar_t>(glyph)), 1) << byte;
        // The UTF-8 form decodes back to the table's glyph, and holds no
        // byte below 0x20 or DEL.
        const std::string text = utf8(static_cast<std::uint8_t>(byte));
        for (const char ch : text) {
            const auto b = static_cast<unsigned char>(ch);
            EXPECT_TRUE(b >= 0x20 && b != 0x7F) << byte;
        }
        std::mbstate_t state{};
        wchar_t decoded = 0;
        EXPECT_EQ(std::mbrtowc(&decoded, text.data(), text.size(), &state), text.size()) << byte;
        EXPECT_EQ(static_cast<char32_t>(decoded), glyph) << byte;
        if (byte != 0) {
            EXPECT_TRUE(seen.insert(glyph).second) << "byte " << byte << " repeats a glyph";
        }
    }
    std::setlocale(LC_CTYPE, "C");
}

} // namespace
