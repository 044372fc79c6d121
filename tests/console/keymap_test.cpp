// Keys as the terminal reports them, turned into the PC keyboard's codes.
#define NCURSES_WIDECHAR 1
#include <curses.h>

#include <gtest/gtest.h>

#include "platform/host/keymap.h"

namespace {

TEST(KeyMap, TerminalKeysGiveTheirBiosCodes) {
    const struct {
        const char* name;
        bool function_key;
        std::uint32_t ch;
        int code;
    } cases[] = {
        {"d", false, 'd', 100},
        {"plus", false, '+', 43},
        {"minus", false, '-', 45},
        {"escape", false, 27, 27},
        {"upper-case D is its own code", false, 'D', 68},
        {"enter as CR", false, 13, 13},
        {"backspace sent as DEL", false, 0x7F, 8},
        {"backspace key", true, KEY_BACKSPACE, 8},
        {"keypad enter", true, KEY_ENTER, 13},
        {"e acute in code page 437", false, 0xE9, 0x82},
        {"degree sign", false, 0xB0, 0xF8},
        {"no code page 437 glyph", false, 0x4E2D, -1},
        {"F1", true, static_cast<std::uint32_t>(KEY_F(1)), 256 + 0x3B},
        {"F5", true, static_cast<std::uint32_t>(KEY_F(5)), 256 + 0x3F},
        {"F10", true, static_cast<std::uint32_t>(KEY_F(10)), 256 + 0x44},
        {"F11", true, static_cast<std::uint32_t>(KEY_F(11)), 256 + 0x85},
        {"F12", true, static_cast<std::uint32_t>(KEY_F(12)), 256 + 0x86},
        {"up", true, KEY_UP, 256 + 0x48},
        {"down", true, KEY_DOWN, 256 + 0x50},
        {"left", true, KEY_LEFT, 256 + 0x4B},
        {"right", true, KEY_RIGHT, 256 + 0x4D},
        {"home", true, KEY_HOME, 256 + 0x47},
        {"end", true, KEY_END, 256 + 0x4F},
        {"page up", true, KEY_PPAGE, 256 + 0x49},
        {"page down", true, KEY_NPAGE, 256 + 0x51},
        {"insert", true, KEY_IC, 256 + 0x52},
        {"delete", true, KEY_DC, 256 + 0x53},
        {"shift-tab", true, KEY_BTAB, 256 + 0x0F},
        {"a resize is no key", true, KEY_RESIZE, -1},
        {"a mouse event is no key", true, KEY_MOUSE, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(bios_key_code(c.function_key, c.ch), c.code) << c.name;
    }
}

} // namespace
