#include "platform/host/keymap.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>

#include "platform/console/cp437.h"
#include "platform/console/keyboard.h"

namespace {

struct ScanCode {
    int curses_key;
    int scan_code;
};

// The keys of the PC's keyboard that give character code 0 (or 0xE0) and a
// scan code.
constexpr ScanCode kScanCodes[] = {
    {KEY_F(1), 0x3B},  {KEY_F(2), 0x3C},  {KEY_F(3), 0x3D}, {KEY_F(4), 0x3E},  {KEY_F(5), 0x3F},
    {KEY_F(6), 0x40},  {KEY_F(7), 0x41},  {KEY_F(8), 0x42}, {KEY_F(9), 0x43},  {KEY_F(10), 0x44},
    {KEY_F(11), 0x85}, {KEY_F(12), 0x86}, {KEY_UP, 0x48},   {KEY_DOWN, 0x50},  {KEY_LEFT, 0x4B},
    {KEY_RIGHT, 0x4D}, {KEY_HOME, 0x47},  {KEY_END, 0x4F},  {KEY_PPAGE, 0x49}, {KEY_NPAGE, 0x51},
    {KEY_IC, 0x52},    {KEY_DC, 0x53},    {KEY_BTAB, 0x0F},
};

constexpr int kBackspace = 8;
constexpr int kEnter = 13;
constexpr int kDelete = 0x7F;

} // namespace

int bios_key_code(bool function_key, std::uint32_t ch) {
    if (function_key) {
        const int key = static_cast<int>(ch);
        if (key == KEY_BACKSPACE) {
            return kBackspace;
        }
        if (key == KEY_ENTER) {
            return kEnter;
        }
        for (const ScanCode& s : kScanCodes) {
            if (s.curses_key == key) {
                return kKeyExtended + s.scan_code;
            }
        }
        return -1;
    }
    // Terminals send DEL for the backspace key, which the PC's keyboard
    // gives as BS.
    if (ch == kDelete) {
        return kBackspace;
    }
    if (ch < 0x80) {
        return static_cast<int>(ch);
    }
    // A letter typed in the terminal's encoding: its byte in code page 437,
    // as a PC with that code page would give it.
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
        if (cp437_unicode[static_cast<std::size_t>(byte)] == ch) {
            return byte;
        }
    }
    return -1;
}
