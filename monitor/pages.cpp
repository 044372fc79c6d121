#include "monitor/pages.h"

#include <atomic>

#include "monitor/fix_page.h"
#include "monitor/fix_watch.h"
#include "monitor/line_page.h"
#include "monitor/line_statistics.h"
#include "monitor/screen.h"
#include "monitor/serial_config.h"
#include "monitor/signal_page.h"
#include "monitor/sky_page.h"
#include "monitor/startup.h"
#include "nmea/sky_view.h"
#include "platform/platform.h"
#include "serial/serial_driver.h"

PageState page_state = kPageStateAtLoad;

namespace {

void draw_sky_page(PageCells& cells) {
    draw_sky(sky_view, cells);
}

void draw_signals_page(PageCells& cells) {
    draw_signals(sky_view, cells);
}

// What the fix page shows that costs time to work out: the statistics'
// reading and their scatter, in proportion to their sample (up to 4,096
// fixes), worked out again only when they have changed, and then at most
// once a second; the trends' windows at most once a second. Both at once
// when the page is shown or the statistics start again. So the redraws of
// a 10 Hz receiver, ten a second, do not each pay for them.
FixPageView fix_view;
constexpr std::uint32_t kReadingTicks = kPageClockTicks; // about a second

void draw_fix_page(PageCells& cells) {
    const std::uint32_t now = bios_ticks();
    PageState& p = page_state;
    const bool fresh = p.reading_taken && now - p.reading_tick < kReadingTicks;
    if (!fresh) {
        if (!p.reading_taken || p.reading_changes != fix_watch.statistics_changes) {
            fix_page_read_statistics(fix_watch.statistics, &fix_view);
            p.reading_changes = fix_watch.statistics_changes;
        }
        fix_page_read_trends(fix_watch.trends, now, &fix_view);
        p.reading_taken = true;
        p.reading_tick = now;
    }
    draw_fix(fix_watch, fix_view, now, cells);
}

bool fix_page_key(int key) {
    if (key != kKeyRestartStatistics) {
        return false;
    }
    fix_watch_restart_statistics();
    page_state.reading_taken = false;
    return true;
}

// The UART's line control value as the driver programmed it, without the
// divisor latch's bit.
std::uint8_t line_control() {
    constexpr std::uint16_t kLcr = 3;
    return static_cast<std::uint8_t>(
        port_in(static_cast<std::uint16_t>(serial_config.io_base + kLcr)) & 0x7F);
}

void draw_line_page(PageCells& cells) {
    const std::uint32_t now = bios_ticks();
    const std::uint32_t characters = serial_bytes_read.load(std::memory_order_relaxed);
    line_stats_characters(&line_statistics, characters, now);
    const LineFacts facts{now, characters, serial_config.baud, line_control(),
                          page_state.last_lines};
    draw_line(line_statistics, facts, cells);
}

bool line_page_key(int key) {
    if (key != kKeyLastLines) {
        return false;
    }
    page_state.last_lines = !page_state.last_lines;
    return true;
}

// A page more is one entry more.
constexpr auto kPages = std::to_array<Page>({
    {kKeyF1, "Status", nullptr, nullptr, false},
    {kKeyF2, "Sky", draw_sky_page, nullptr, false},
    {kKeyF3, "Signals", draw_signals_page, nullptr, false},
    {kKeyF4, "Fix", draw_fix_page, fix_page_key, true},
    {kKeyF5, "Line", draw_line_page, line_page_key, true},
});

// "F1" .. "F10"; "F0" for a key that is none of them.
void key_name(char (&out)[4], int key) {
    int number = key - kKeyF1 + 1;
    number = number < 1 || number > 10 ? 0 : number;
    out[0] = 'F';
    out[1] = static_cast<char>(number == 10 ? '1' : '0' + number);
    out[2] = number == 10 ? '0' : '\0';
    out[3] = '\0';
}

void draw_current(PageCells& cells) {
    page_state.drawn_tick = bios_ticks();
    cells_clear(cells);
    draw_page_list(kPages, page_state.current, cells);
    kPages[page_state.current].draw(cells);
}

// For each row that differs from what the screen holds, one write of the
// stretch from its first changed cell to its last, then the end of the row
// blanked where the old row was longer. Without `before` the screen is
// blank: each row from its start.
void write_rows(const PageCells& cells, const PageCells* before) {
    for (int row = 1; row <= kPageRows; ++row) {
        const auto& now = cells.rows[static_cast<std::size_t>(row - 1)];
        const int length = cells_row_length(cells, row);
        int first = 0;
        int old_length = 0;
        if (before != nullptr) {
            const auto& was = before->rows[static_cast<std::size_t>(row - 1)];
            if (now == was) {
                continue;
            }
            old_length = cells_row_length(*before, row);
            while (now[static_cast<std::size_t>(first)] == was[static_cast<std::size_t>(first)]) {
                ++first;
            }
        }
        // The stretch ends at the last cell that changed, within the new row.
        int last = length;
        if (before != nullptr) {
            const auto& was = before->rows[static_cast<std::size_t>(row - 1)];
            while (last > first && now[static_cast<std::size_t>(last - 1)] ==
                                       was[static_cast<std::size_t>(last - 1)]) {
                --last;
            }
        }
        const bool blank_rest = length < kPageColumns && old_length > length;
        if (last <= first && !blank_rest) {
            continue;
        }
        console_goto(first + 1, row);
        if (last > first) {
            char text[kPageColumns + 1];
            for (int c = first; c < last; ++c) {
                // A cell never holds byte 0, which would end the text here.
                const std::uint8_t byte = now[static_cast<std::size_t>(c)];
                text[c - first] = static_cast<char>(byte == 0 ? ' ' : byte);
            }
            text[last - first] = '\0';
            console_write("%s", text);
        }
        // A row of 80 has taken the cursor to the next row.
        if (blank_rest) {
            if (last < length) {
                console_goto(length + 1, row);
            }
            console_clear_eol();
        }
    }
}

// A drawn page again, the rows that changed.
void page_redraw_now() {
    PageCells cells{};
    draw_current(cells);
    write_rows(cells, &page_state.shown);
    page_state.shown = cells;
}

void show(std::size_t index) {
    ++page_state.shown_count;
    page_state.current = static_cast<std::uint8_t>(index);
    page_state.reading_taken = false;
    if (kPages[index].draw == nullptr) {
        // The status page as start-up left the screen, and its rows as the
        // last redraw drew them, with today's figures.
        console_clear();
        startup_write_banner();
        startup_write_port_line();
        startup_write_initialized();
        if (page_state.redrawn) {
            screen_show_again();
        }
        return;
    }
    draw_current(page_state.shown);
    console_clear();
    write_rows(page_state.shown, nullptr);
}

} // namespace

std::span<const Page> pages() {
    return kPages;
}

bool page_key(int key) {
    std::size_t next = page_state.current;
    if (key == kKeyTab) {
        next = (next + 1) % kPages.size();
    } else if (key == kKeyShiftTab) {
        next = (next + kPages.size() - 1) % kPages.size();
    } else {
        std::size_t i = 0;
        while (i < kPages.size() && kPages[i].key != key) {
            ++i;
        }
        if (i == kPages.size()) {
            const Page& shown = kPages[page_state.current];
            if (shown.take_key == nullptr || !shown.take_key(key)) {
                return false;
            }
            page_redraw_now();
            return true;
        }
        next = i;
    }
    if (next != page_state.current) {
        show(next);
    }
    return true;
}

void page_redraw() {
    page_state.redrawn = true;
    if (kPages[page_state.current].draw == nullptr) {
        screen_refresh();
        return;
    }
    page_redraw_now();
}

bool page_clock_tick(std::uint32_t* tick) {
    if (!kPages[page_state.current].clock) {
        return false;
    }
    *tick = page_state.drawn_tick + kPageClockTicks;
    return true;
}

void page_leave() {
    if (kPages[page_state.current].draw != nullptr && cells_row_length(page_state.shown, 23) > 0) {
        console_goto(1, 23);
        console_clear_eol();
    }
}

void draw_page_list(std::span<const Page> list, int current, PageCells& cells) {
    int column = 1;
    for (std::size_t i = 0; i < list.size(); ++i) {
        char key[4];
        key_name(key, list[i].key);
        const bool shown = static_cast<int>(i) == current;
        cells_put_char(cells, 1, column++, shown ? '[' : ' ');
        column = cells_put(cells, 1, column, key);
        column = cells_put(cells, 1, column + 1, list[i].name);
        cells_put_char(cells, 1, column++, shown ? ']' : ' ');
        ++column;
    }
    constexpr const char* kStepKeys = "Tab next  ESC quit";
    cells_put(cells, 1,
              kPageColumns - static_cast<int>(std::char_traits<char>::length(kStepKeys)) + 1,
              kStepKeys);
}
