#include "monitor/page_cells.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace {

bool on_page(int row, int column) {
    return row >= 1 && row <= kPageRows && column >= 1 && column <= kPageColumns;
}

} // namespace

void cells_clear(PageCells& cells) {
    for (auto& row : cells.rows) {
        row.fill(' ');
    }
}

void cells_put_char(PageCells& cells, int row, int column, std::uint8_t byte) {
    if (on_page(row, column)) {
        cells.rows[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)] = byte;
    }
}

int cells_put(PageCells& cells, int row, int column, std::string_view text) {
    for (const char c : text) {
        cells_put_char(cells, row, column, static_cast<std::uint8_t>(c));
        ++column;
    }
    return column;
}

int cells_printf(PageCells& cells, int row, int column, const char* format, ...) {
    char text[kPageColumns + 1];
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (length < 0) {
        return column;
    }
    const auto kept = static_cast<std::size_t>(length) < sizeof text
                          ? static_cast<std::size_t>(length)
                          : sizeof text - 1;
    return cells_put(cells, row, column, std::string_view(text, kept));
}

namespace {

// The `length` digits (lowest first) right-aligned in `width` cells from
// `column`, blanks before them; a figure longer than its width fills it
// with '?'. Returns the column after the figure.
int put_right_aligned(PageCells& cells, int row, int column, int width, const char* digits,
                      int length) {
    const int end = column + width;
    if (length > width) {
        for (int c = column; c < end; ++c) {
            cells_put_char(cells, row, c, '?');
        }
        return end;
    }
    for (int c = column; c < end - length; ++c) {
        cells_put_char(cells, row, c, ' ');
    }
    for (int k = 0; k < length; ++k) {
        cells_put_char(cells, row, end - 1 - k, static_cast<std::uint8_t>(digits[k]));
    }
    return end;
}

} // namespace

int cells_put_number(PageCells& cells, int row, int column, int width, int value) {
    char digits[12];
    int length = 0;
    // The magnitude in unsigned arithmetic, so that the lowest int has one.
    unsigned magnitude =
        value < 0 ? 0U - static_cast<unsigned>(value) : static_cast<unsigned>(value);
    do {
        digits[length++] = static_cast<char>('0' + magnitude % 10U);
        magnitude /= 10U;
    } while (magnitude != 0);
    if (value < 0) {
        digits[length++] = '-';
    }
    return put_right_aligned(cells, row, column, width, digits, length);
}

int cells_put_decimal(PageCells& cells, int row, int column, int width, double value,
                      int decimals) {
    constexpr std::array<double, 10> kScale{1.0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
    decimals = decimals < 0 ? 0 : decimals > 9 ? 9 : decimals;
    const double raw = value * kScale[static_cast<std::size_t>(decimals)];
    // Eighteen digits at most, well inside a 64-bit number.
    char digits[24] = {};
    int length = 0;
    const bool finite = std::isfinite(raw) && std::fabs(raw) < 1e18;
    // Rounded half away from zero by the conversion, which cuts toward
    // zero: std::round is a call of the C library at every figure.
    const std::int64_t scaled =
        finite ? static_cast<std::int64_t>(raw + (raw < 0 ? -0.5 : 0.5)) : 0;
    if (finite) {
        auto magnitude = static_cast<std::uint64_t>(scaled < 0 ? -scaled : scaled);
        do {
            if (length == decimals && decimals > 0) {
                digits[length++] = '.';
            }
            digits[length++] = static_cast<char>('0' + magnitude % 10U);
            magnitude /= 10U;
        } while (magnitude != 0 || length <= decimals);
        if (scaled < 0) {
            digits[length++] = '-';
        }
    }
    const int shown = width > 0 ? width : finite ? length : 1;
    // A figure that cannot be shown fills its width with '?'.
    return put_right_aligned(cells, row, column, shown, digits, finite ? length : shown + 1);
}

std::uint8_t cells_at(const PageCells& cells, int row, int column) {
    if (!on_page(row, column)) {
        return ' ';
    }
    return cells.rows[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)];
}

int cells_row_length(const PageCells& cells, int row) {
    int length = kPageColumns;
    while (length > 0 && cells_at(cells, row, length) == ' ') {
        --length;
    }
    return length;
}
