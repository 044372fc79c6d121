// The PC's text screen: 80x25 cells of code-page-437 bytes, a cursor and a
// cursor shape. The console operations of platform.h write it on the CPU
// thread; the terminal presenter mirrors it; tests read it directly.
#pragma once

#include <array>
#include <cstddef>
#include <chrono>
#include <cstdint>
#include <string>

inline constexpr int kScreenColumns = 80;
inline constexpr int kScreenRows = 25;
inline constexpr std::size_t kScreenCells = std::size_t{kScreenColumns} * kScreenRows;

// BIOS cursor scan lines of the three shapes.
inline constexpr std::uint16_t kCursorHidden = 0x2000;
inline constexpr std::uint16_t kCursorBlock = 0x0007;
inline constexpr std::uint16_t kCursorUnderline = 0x0607;

struct VideoSnapshot {
    std::array<std::uint8_t, kScreenCells> cells;
    int cursor_column; // 0-based
    int cursor_row;    // 0-based
    std::uint16_t cursor_shape;
    std::uint32_t generation; // changes with every change of the screen
};

VideoSnapshot video_snapshot();

// One row (1-based) as its 80 bytes, for tests and headless checks.
std::string video_row(int row);

// Blank screen, cursor home, underline cursor, text into video memory.
void video_reset();

// Where the text forms of console_write go: video memory (fd -1, the
// default) or, when standard output is redirected, that descriptor, as UTF-8.
// Clearing and cursor moves act on video memory either way.
void console_redirect_text(int fd);

// The presenter's wait: returns as soon as the generation differs from
// `seen`, or after `timeout`. True when it differs.
bool video_wait_change(std::uint32_t seen, std::chrono::milliseconds timeout);
