// The signals page drawn into cells from small views of the sky.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "monitor/signal_page.h"
#include "tests/monitor/sky_fixture.h"

using namespace sky_test;

namespace {

constexpr char L1 = '\xDB';
constexpr char L2 = '\xB2';
constexpr char L5 = '\xB1';

// A column of the chart from its top (row 4) to its ground (row 15).
std::string bar(const PageCells& cells, int column) {
    std::string text;
    for (int row = 4; row <= 15; ++row) {
        text += static_cast<char>(cells_at(cells, row, column));
    }
    return text;
}

// A bar of `levels` cells of `glyph`, as the column reads from the top.
std::string filled(int levels, char glyph) {
    return std::string(static_cast<std::size_t>(12 - levels), ' ') +
           std::string(static_cast<std::size_t>(levels), glyph);
}

// The use mark and the ID under a column.
std::string under(const PageCells& cells, int column) {
    std::string text;
    for (int row = 16; row <= 19; ++row) {
        text += static_cast<char>(cells_at(cells, row, column));
    }
    return text;
}

// Every ID under the chart, left to right.
std::vector<std::string> ids(const PageCells& cells) {
    std::vector<std::string> found;
    for (int column = 4; column <= 80; ++column) {
        if (cells_at(cells, 17, column) != ' ') {
            found.push_back(under(cells, column).substr(1));
        }
    }
    return found;
}

const SkyView kSky = view_of({
    {G, 5, 40, 10, 45, 38, kAbsent, Used::yes},
    {G, 12, 40, 10, 0, kAbsent, kAbsent, Used::no},
    {R, 12, 40, 10, 60, kAbsent, kAbsent, Used::yes},
    {E, 30, 40, 10, 41, kAbsent, 44, Used::yes},
    {C, 21, 40, 10, 99, kAbsent, kAbsent, Used::unknown},
    {S, 23, 40, 10, 3, kAbsent, kAbsent, Used::unknown},
});

TEST(SignalPage, BarsPerBandSideBySideWithTheirGlyphs) {
    PageCells cells = blank_cells();
    draw_signals(kSky, cells);
    // Room for a blank column between satellites: G05 from column 4 (L1, L2),
    // G12 at 7, R12 at 9, E30 at 11 (L1, L5), C21 at 14, S23 at 16.
    const struct {
        int column;
        std::string bar;
    } columns[] = {
        {4, filled(9, L1)},   // 45 dB-Hz: nine fives begun
        {5, filled(8, L2)},   // 38
        {6, filled(0, L1)},   // the gap
        {7, "           -"},  // listed, no signal: not a bar of 0
        {9, filled(12, L1)},  // 60: the top
        {11, filled(9, L1)},  // 41
        {12, filled(9, L5)},  // 44
        {14, filled(12, L1)}, // 99: no higher than the top
        {16, filled(1, L1)},  // 3: one row begun
    };
    for (const auto& c : columns) {
        EXPECT_EQ(bar(cells, c.column), c.bar) << "column " << c.column;
    }
    EXPECT_EQ(bar(cells, 17), filled(0, L1));
}

TEST(SignalPage, UseAndIdUnderEachSatelliteAndTheSystemsNamesUnderTheirGroups) {
    PageCells cells = blank_cells();
    draw_signals(kSky, cells);
    EXPECT_EQ(under(cells, 4), "*G05");
    EXPECT_EQ(under(cells, 5), "    ");
    EXPECT_EQ(under(cells, 7), "oG12");
    EXPECT_EQ(under(cells, 9), "*R12");
    EXPECT_EQ(under(cells, 11), "*E30");
    EXPECT_EQ(under(cells, 14), "?C21");
    EXPECT_EQ(under(cells, 16), "?S23");
    // A name that does not fit its group's columns gives way to the letter.
    EXPECT_EQ(span_of(cells, 20, 1, 17), "   GPS\xC4 R E\xC4 C S ");
    EXPECT_EQ(text_of(cells, 21), "");
}

TEST(SignalPage, ScaleInDbHzAndTheLegend) {
    PageCells cells = blank_cells();
    draw_signals(kSky, cells);
    EXPECT_EQ(text_of(cells, 2),
              "\xDB L1  \xB2 L2  \xB1 L5  - no signal    * used  o not used  ? not known");
    EXPECT_EQ(text_of(cells, 3), "dB-Hz");
    const char* const scale[] = {"60\xB4", "  \xB3", "50\xB4", "  \xB3", "40\xB4", "  \xB3",
                                 "30\xB4", "  \xB3", "20\xB4", "  \xB3", "10\xB4", "  \xB3"};
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(span_of(cells, 4 + i, 1, 3), scale[i]) << "row " << 4 + i;
    }
}

// 38 satellites with two bands each: 76 columns, no room for a blank
// column between satellites, one between the two systems.
SkyView two_bands(int gps, int galileo) {
    SkyView v{};
    for (int n = 1; n <= gps; ++n) {
        add(v, {G, n, 40, 10, 30 + n % 10, 20, kAbsent, Used::yes});
    }
    for (int n = 1; n <= galileo; ++n) {
        add(v, {E, n, 40, 10, 30 + n % 10, kAbsent, 25, Used::yes});
    }
    return v;
}

TEST(SignalPage, ThirtyEightSatellitesWithTwoBandsEachAllShown) {
    PageCells cells = blank_cells();
    draw_signals(two_bands(19, 19), cells);
    std::vector<std::string> expected;
    for (int n = 1; n <= 19; ++n) {
        expected.push_back("G" + std::string(n < 10 ? "0" : "") + std::to_string(n));
    }
    for (int n = 1; n <= 19; ++n) {
        expected.push_back("E" + std::string(n < 10 ? "0" : "") + std::to_string(n));
    }
    EXPECT_EQ(ids(cells), expected);
    EXPECT_EQ(text_of(cells, 21), "");
    // G01's two bars, G02's right after them; Galileo after one blank column.
    EXPECT_EQ(cells_at(cells, 15, 4), 0xDB);
    EXPECT_EQ(cells_at(cells, 15, 5), 0xB2);
    EXPECT_EQ(cells_at(cells, 15, 6), 0xDB);
    EXPECT_EQ(under(cells, 6), "*G02");
    EXPECT_EQ(cells_at(cells, 15, 42), ' ');
    EXPECT_EQ(under(cells, 43), "*E01");
    EXPECT_EQ(cells_at(cells, 15, 44), 0xB1);
    EXPECT_EQ(under(cells, 79), "*E19");
    EXPECT_EQ(cells_at(cells, 15, 80), 0xB1);
}

TEST(SignalPage, BeyondTheRoomTheWeakestUnusedAreLeftOutAndCounted) {
    SkyView v = two_bands(19, 18);
    // The fix uses this weak one: it stays.
    v.satellites[0].snr = {4, 4, 0};
    add(v, {C, 7, 40, 10, 22, 21, kAbsent, Used::no});
    add(v, {C, 8, 40, 10, 20, 25, kAbsent, Used::unknown});
    add(v, {C, 9, 40, 10, 23, kAbsent, kAbsent, Used::no});
    add(v, {C, 10, 40, 10, 30, kAbsent, kAbsent, Used::no});
    PageCells cells = blank_cells();
    draw_signals(v, cells);
    // 37 x 2 + 2 + 2 + 1 + 1 columns: three must go, and C07 (at best 22)
    // and C09 (23) make room. C08's L1 is the weakest, but its L2 is 25.
    EXPECT_EQ(text_of(cells, 21), "   +2 not shown, the weakest unused first");
    const std::vector<std::string> shown = ids(cells);
    EXPECT_EQ(shown.front(), "G01");
    EXPECT_EQ(shown.size(), 39U);
    EXPECT_EQ(std::vector<std::string>(shown.end() - 2, shown.end()),
              (std::vector<std::string>{"C08", "C10"}));
}

TEST(SignalPage, WhenAllAreUsedTheWeakestUsedGo) {
    PageCells cells = blank_cells();
    SkyView v = two_bands(20, 20);
    v.satellites[25].snr = {11, 12, 0};
    draw_signals(v, cells);
    EXPECT_EQ(text_of(cells, 21), "   +2 not shown, the weakest unused first");
    const std::vector<std::string> shown = ids(cells);
    EXPECT_EQ(shown.size(), 38U);
    EXPECT_EQ(std::find(shown.begin(), shown.end(), "E06"), shown.end());
}

TEST(SignalPage, OneBandEachTakesOneColumnEach) {
    SkyView v{};
    for (int n = 1; n <= 40; ++n) {
        add(v, {n <= 20 ? G : R, n <= 20 ? n : n - 20, 40, 10, 20 + n, kAbsent, kAbsent, Used::no});
    }
    PageCells cells = blank_cells();
    draw_signals(v, cells);
    // No room for a blank between all 40 (79 columns), one between the systems.
    EXPECT_EQ(under(cells, 4), "oG01");
    EXPECT_EQ(under(cells, 5), "oG02");
    EXPECT_EQ(under(cells, 24), "    ");
    EXPECT_EQ(under(cells, 25), "oR01");
    EXPECT_EQ(span_of(cells, 20, 4, 7), "GPS\xC4");
    EXPECT_EQ(span_of(cells, 20, 25, 31), "GLONASS");
    EXPECT_EQ(text_of(cells, 21), "");
}

TEST(SignalPage, NoSatellitesSaysSo) {
    PageCells cells = blank_cells();
    draw_signals(SkyView{}, cells);
    EXPECT_EQ(text_of(cells, 10), "30\xB4  No satellites in view");
    EXPECT_EQ(text_of(cells, 16), "");
    EXPECT_EQ(text_of(cells, 1), "");
}

} // namespace
