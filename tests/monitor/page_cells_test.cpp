// A page's cells: text clipped at the page's edges, numbers in their width.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>

#include "monitor/page_cells.h"
#include "tests/monitor/sky_fixture.h"

using sky_test::blank_cells;
using sky_test::span_of;

namespace {

// Pins down how numbers and text are laid into a page's cells and what column each call hands
// back. Each case writes to blank cells, then reads the written span with the neighbouring blanks,
// so a character too many on either side shows. The returned column is the one after the text.
TEST(PageCells, NumbersRightAlignedAndTooLongOnesAsQuestionMarks) {
    const struct {
        int width;
        int value;
        const char* text;
    } cases[] = {
        {3, 0, "  0"},
        {3, 45, " 45"},
        {3, 359, "359"},
        {3, -5, " -5"},
        {3, -1, " -1"},
        {3, -99, "-99"},
        {3, 1000, "???"},
        {3, -100, "???"},
        {2, 99, "99"},
        {2, 100, "??"},
        {11, INT_MIN, "-2147483648"},
    };
    for (const auto& c : cases) {
        PageCells cells = blank_cells();
        EXPECT_EQ(cells_put_number(cells, 5, 10, c.width, c.value), 10 + c.width);
        // The span takes in both end columns: at width 3 it runs from 9 to 13, five cells for a
        // blank, three characters and a blank.
        EXPECT_EQ(span_of(cells, 5, 9, 10 + c.width), std::string(" ") + c.text + " ") << c.value;
    }
}

// Rounding comes before the width check: -99.96 to one decimal becomes -100.0, six characters, so
// a width of 4 gets question marks. A value that rounds to zero loses its minus sign.
TEST(PageCells, DecimalsRoundedInTheirWidthOrAsWideAsNeeded) {
    const struct {
        int width;
        double value;
        int decimals;
        const char* text;
    } cases[] = {
        {6, 1.28, 2, "  1.28"},
        {6, 1.285, 1, "   1.3"},
        {6, 0.004, 2, "  0.00"},
        {6, -0.004, 2, "  0.00"},
        {6, -1.5, 1, "  -1.5"},
        {6, 912.4, 0, "   912"},
        {4, 0.05, 1, " 0.1"},
        {3, 1000.0, 0, "???"},
        {4, -99.96, 1, "????"},
        {4, NAN, 1, "????"},
        {4, INFINITY, 0, "????"},
        {0, 12.34, 1, "12.3"},
        {0, 0.5, 3, "0.500"},
        {0, -7.0, 0, "-7"},
        {0, 4294967295.0, 0, "4294967295"},
        {0, -121.31427305, 7, "-121.3142731"},
        {0, 0.001, 9, "0.001000000"},
    };
    for (const auto& c : cases) {
        PageCells cells = blank_cells();
        const int end = cells_put_decimal(cells, 5, 10, c.width, c.value, c.decimals);
        // Width 0 means as wide as needed, so the expected end comes from the text; 12.34 to one
        // decimal ends at 14.
        const int length = static_cast<int>(std::char_traits<char>::length(c.text));
        EXPECT_EQ(end, 10 + length) << c.text;
        EXPECT_EQ(span_of(cells, 5, 9, 10 + length), std::string(" ") + c.text + " ") << c.text;
    }
    PageCells cells = blank_cells();
    EXPECT_EQ(cells_put_decimal(cells, 5, 10, 0, NAN, 1), 11) << "one question mark";
    EXPECT_EQ(span_of(cells, 5, 10, 11), "? ");
}

TEST(PageCells, TextOffThePageIsDropped) {
    PageCells cells = blank_cells();
    // The returned column counts the clipped characters too: 78 + 6 = 84, though only columns 78
    // to 80 are written.
    EXPECT_EQ(cells_put(cells, 1, 78, "abcdef"), 84);
    EXPECT_EQ(span_of(cells, 1, 77, 80), " abc");
    EXPECT_EQ(span_of(cells, 2, 1, 3), "   "); // nothing wrapped
    cells_put(cells, 0, 1, "x");
    cells_put(cells, kPageRows + 1, 1, "x");
    // x falls on column -1 and y on 0, so only z lands, on column 1.
    cells_put(cells, 3, -1, "xyz");
    EXPECT_EQ(span_of(cells, 3, 1, 2), "z ");
    // The length is the last column in use, 0 for a blank row.
    EXPECT_EQ(cells_row_length(cells, 1), 80);
    EXPECT_EQ(cells_row_length(cells, 3), 1);
    EXPECT_EQ(cells_row_length(cells, 4), 0);
}

} // namespace
