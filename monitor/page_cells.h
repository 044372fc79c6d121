// What a page shows, as the cells of the text screen: rows 1 to 23 of 80
// code-page-437 bytes. A page's drawing is a pure function of the program's
// state into these cells; the pages' frame writes them to the screen.
// Rows 24 and 25 belong to no page.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

inline constexpr int kPageColumns = 80;
inline constexpr int kPageRows = 23;

struct PageCells {
    std::array<std::array<std::uint8_t, kPageColumns>, kPageRows> rows;
};

// Every cell blank.
void cells_clear(PageCells& cells);

// Writes `text` from column `column` of row `row` (both from 1); what falls
// off the row or the page is dropped. Returns the column after the text.
int cells_put(PageCells& cells, int row, int column, std::string_view text);
void cells_put_char(PageCells& cells, int row, int column, std::uint8_t byte);
// printf-formatted text, at most one row of it.
int cells_printf(PageCells& cells, int row, int column, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// `value` in decimal, right-aligned in `width` cells; a value that does not
// fit is shown as `width` question marks. Returns the column after it.
int cells_put_number(PageCells& cells, int row, int column, int width, int value);

// `value` with `decimals` digits after the point (0 to 9), rounded to the
// nearest, in decimal digits without printf (a page's figures are written
// at every redraw). Right-aligned in `width` cells, or, for a width of 0,
// just as wide as it is; a value that does not fit the width, or is not a
// finite number, is shown as question marks. A value that rounds to zero
// has no sign. Returns the column after it.
int cells_put_decimal(PageCells& cells, int row, int column, int width, double value, int decimals);

std::uint8_t cells_at(const PageCells& cells, int row, int column);

// The length of a row up to its last cell that is not blank.
int cells_row_length(const PageCells& cells, int row);
