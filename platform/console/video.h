// The PC's text screen: video memory, 80x25 cells of code-page-437 bytes, a
// cursor and a cursor shape. The console operations of platform.h write it,
// on the CPU thread only; the CPU thread hands the terminal a copy whenever
// it halts with the screen changed, and tests read it directly. Plain memory:
// no lock, no system call.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

inline constexpr int kScreenColumns = 80;
inline constexpr int kScreenRows = 25;
inline constexpr std::size_t kScreenCells = std::size_t{kScreenColumns} * kScreenRows;

// BIOS cursor scan lines of the three shapes.
inline constexpr std::uint16_t kCursorHidden = 0x2000;
inline constexpr std::uint16_t kCursorBlock = 0x0007;
inline constexpr std::uint16_t kCursorUnderline = 0x0607;

struct VideoMemory {
    std::array<std::uint8_t, kScreenCells> cells;
    int cursor_column; // 0-based; console_goto may put it off the screen
    int cursor_row;    // 0-based
    std::uint16_t cursor_shape;
    std::uint32_t generation; // changes with every change of the screen
};

extern VideoMemory video_memory;

// A copy, for tests that compare before and after.
inline VideoMemory video_snapshot() {
    return video_memory;
}

// One row (1-based) as its 80 bytes; empty for a row off the screen.
std::string video_row(int row);

// Blank screen, cursor home, underline cursor, text into video memory.
void video_reset();
