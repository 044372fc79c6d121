// The fix page: how soon the receiver found its fix and how well it holds
// it. A pure drawing of the fix watch's records and a reading of its
// statistics into cells.
#pragma once

#include <array>
#include <cstdint>

#include "monitor/fix_scatter.h"
#include "monitor/fix_statistics.h"
#include "monitor/fix_trends.h"
#include "monitor/fix_watch.h"
#include "monitor/page_cells.h"

// The key on the fix page that starts the position statistics again.
inline constexpr int kKeyRestartStatistics = 'r';

// The scatter's box: its frame and the cells inside it.
inline constexpr int kScatterFrameColumn = 47;
inline constexpr int kScatterFrameRow = 5;
inline constexpr int kScatterColumns = 31;
inline constexpr int kScatterRows = 9;

// Rows 2 to 23 (row 1 is the pages' own) at tick `now`:
// - rows 2 and 3: the time to first fix (counting while there is none),
//   the share of epochs with a fix, the losses of the fix and the time to
//   fix again;
// - rows 5 to 15 at the left: the mean position, the spread (standard
//   deviations north, east and up, CEP50, CEP95, 2DRMS, the farthest fix),
//   about the mean or the reference, each figure with its unit and the
//   fixes it is taken over; with a reference, the shares within 1, 2, 5
//   and 10 m and the mean's offset from it; on row 16 the key that starts
//   them again;
// - at the right, the scatter about the centre, north up, its scale on
//   row 16, the latest fix marked;
// - rows 17 to 23: the trends of the last ten minutes, two rows each.
// What the page shows that costs time to work out: the reading of the
// statistics and its scatter (in proportion to the sample), and the
// trends' windows. Worked out by the two functions below, so that they may
// be kept from one drawing to the next while they are fresh enough.
struct FixPageView {
    FixStatisticsReading reading;
    ScatterGrid grid;
    // Satellites used, HDOP, the mean SNR of the satellites used.
    std::array<TrendWindow, 3> trends;
};
void fix_page_read_statistics(const FixStatistics& statistics, FixPageView* view);
void fix_page_read_trends(const FixTrends& trends, std::uint32_t now, FixPageView* view);

void draw_fix(const FixWatch& watch, const FixPageView& view, std::uint32_t now, PageCells& cells);

// A sparkline's glyph for the cell of `row_from_bottom` (0 or 1) at
// `level`: 0 no value, 1 the lowest to 5 the highest.
std::uint8_t sparkline_glyph(int level, int row_from_bottom);
// The level of `value` between the window's lowest and highest.
int sparkline_level(float value, float lowest, float highest);
