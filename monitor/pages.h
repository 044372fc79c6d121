// The pages and the keys that choose them. F1 is the status page, shown at
// start; every other page is a pure drawing of the program's state into
// cells, and the frame here writes it to the screen. A page is shown at
// once when its key is pressed, and then drawn again by the main loop's
// redraw rule, as the status page is.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "monitor/page_cells.h"

// Key codes as the PC's keyboard gives them: F1 to F10 are 256 plus the scan
// codes 0x3B to 0x44; Shift+Tab is 256 plus 0x0F.
inline constexpr int kKeyTab = 9;
inline constexpr int kKeyShiftTab = 256 + 0x0F;
inline constexpr int kKeyF1 = 256 + 0x3B;
inline constexpr int kKeyF2 = kKeyF1 + 1;
inline constexpr int kKeyF3 = kKeyF1 + 2;
inline constexpr int kKeyF4 = kKeyF1 + 3;
inline constexpr int kKeyF5 = kKeyF1 + 4;

struct Page {
    int key;
    const char* name;
    // Rows 2 to 23 of the page into blank cells; row 1 is the list of the
    // pages. Null for the status page, whose rows the status screen writes.
    void (*draw)(PageCells& cells);
    // A key of the page's own, which the page names where it is shown:
    // true when it took it. Null for a page without one.
    bool (*take_key)(int key);
    // Its figures move on with the clock (a time counting up, ages): while
    // it is shown it is drawn again a second after it was last drawn,
    // whether or not lines come.
    bool clock;
};

// The pages in the order Tab steps through them; the first is the status
// page.
std::span<const Page> pages();

struct PageState {
    std::uint8_t current; // index into pages()
    // The redraw rule has drawn a page since start: the status page has its
    // rows 5 to 22 to show when it comes back.
    bool redrawn;
    // What a drawn page last wrote to the screen.
    PageCells shown;
    // The line page shows the last lines in place of the table.
    bool last_lines;
    // The fix page's reading of the statistics is of their state after
    // `reading_changes` changes (FixWatch::statistics_changes), taken at
    // `reading_tick`.
    bool reading_taken;
    std::uint32_t reading_changes;
    std::uint32_t reading_tick;
    // When a drawn page was last drawn.
    std::uint32_t drawn_tick;
    // Pages shown by their keys, each with the whole screen cleared.
    std::uint32_t shown_count;
};

// Zero at load: the status page, nothing drawn yet.
inline constexpr PageState kPageStateAtLoad{};
extern PageState page_state;

// A page key, Tab or Shift+Tab: shows its page at once, unless that page
// is the one shown, and returns true. A key of the page shown (the fix
// page's 'r', the line page's 'l'): acts, draws the page at once and
// returns true. Any other key: false, nothing done.
bool page_key(int key);

// The redraw rule's redraw of the page shown.
void page_redraw();

// While a page whose figures move on with the clock is shown: true, and
// *tick is when it is due to be drawn again (a second after it was last
// drawn). False for the others, which cost no wake.
bool page_clock_tick(std::uint32_t* tick);
inline constexpr std::uint32_t kPageClockTicks = 18; // about a second

// Before the program leaves, with the cursor going to row 23: a row 23
// that a drawn page wrote is blanked, so that nothing of it stands beside
// the shell's prompt. The status page leaves the screen as it is.
void page_leave();

// Row 1 of a drawn page: every page with its key, the one shown in
// brackets, and the keys that step through them.
void draw_page_list(std::span<const Page> list, int current, PageCells& cells);
