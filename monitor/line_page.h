// The line page: what comes over the serial line and how much of it the
// decoder can use. A pure drawing of the line's statistics into cells.
#pragma once

#include <cstdint>

#include "monitor/line_statistics.h"
#include "monitor/page_cells.h"

// The key on the line page that shows the last lines in place of the table
// of identifiers, and back.
inline constexpr int kKeyLastLines = 'l';

// What the page reads beside the statistics, at the moment it is drawn.
struct LineFacts {
    std::uint32_t now;        // BIOS tick
    std::uint32_t characters; // the receive handler's count
    std::uint32_t baud;
    std::uint8_t line_control; // the UART's LCR: word length, stop bits, parity
    bool last_lines;           // the last lines instead of the table
};

// How the page marks a line in the last lines, and an identifier that the
// decoder does not take in the table.
inline constexpr char kMarkBadChecksum = '!';
inline constexpr char kMarkCut = '>';
inline constexpr char kMarkNoStart = '$';
inline constexpr char kMarkNotDecoded = '?';
// A line that goes on past its row.
inline constexpr std::uint8_t kMarkLonger = 0xAF; // >>

// Rows 2 to 23 (row 1 is the pages' own):
// - row 2: the characters a second against what the line carries at its
//   rate and format, as a figure, a bar and a percentage;
// - row 3: the lines, and those that failed: checksum, no '$', cut at 255
//   bytes, an identifier the decoder does not take;
// - row 4: how long ago a sentence set each group of the status page's
//   figures;
// - rows 5 to 23: each identifier with its lines, lines a second and the
//   age of the last one, in the order they first came, the "other" entry
//   after them; or the last 16 lines as they came, control bytes as their
//   glyphs, the newest at the bottom, each with its mark.
void draw_line(const LineStatistics& stats, const LineFacts& facts, PageCells& cells);
