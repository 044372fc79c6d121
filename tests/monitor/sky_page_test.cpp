// The sky page drawn into cells from small views of the sky.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "monitor/sky_page.h"
#include "tests/monitor/sky_fixture.h"

using namespace sky_test;

namespace {

// The table's columns of entries.
constexpr int kFirst = 35;
constexpr int kSecond = 59;
constexpr int kEntry = 22;

std::string entry(const PageCells& cells, int row, int column) {
    return span_of(cells, row, column, column + kEntry - 1);
}

// The plot's part of a row.
std::string plot(const PageCells& cells, int row) {
    return span_of(cells, row, 1, 33);
}

// Seven satellites of five systems: one at the zenith, one on the east
// horizon, one whose place is not known, one on the 30-degree ring due
// north, one on the 60-degree ring due south; BeiDou and SBAS without a GSA.
const SkyView kSky = view_of({
    {G, 5, 90, 0, 45, 38, kAbsent, Used::yes},
    {G, 12, 0, 90, 0, kAbsent, kAbsent, Used::no},
    {G, 30, kNoAngle, kNoAngle, 20, kAbsent, kAbsent, Used::no},
    {R, 12, 30, 0, 33, kAbsent, kAbsent, Used::yes},
    {E, 30, 60, 180, 41, kAbsent, 44, Used::yes},
    {C, 21, 45, 270, 30, kAbsent, kAbsent, Used::unknown},
    {S, 23, 30, 200, 39, kAbsent, kAbsent, Used::unknown},
});

TEST(SkyPage, CountsPerSystemAboveTheTable) {
    PageCells cells = blank_cells();
    draw_sky(kSky, cells);
    EXPECT_EQ(text_of(cells, 2),
              "In view/used:  GPS 3/1  GLONASS 1/1  Galileo 1/1  BeiDou 1/?  SBAS 1/?");
}

TEST(SkyPage, TableBySystemAndNumberDownOneColumnThenTheNext) {
    PageCells cells = blank_cells();
    draw_sky(kSky, cells);
    EXPECT_EQ(entry(cells, 3, kFirst), "ID  El\xF8 Az\xF8 L1 L2 L5 U");
    EXPECT_EQ(entry(cells, 3, kSecond), "ID  El\xF8 Az\xF8 L1 L2 L5 U");
    // Unknown angles and a band without a signal show as such, never as 0;
    // a band the satellite does not have is blank.
    const char* const first[] = {
        "G05  90   0 45 38    *",
        "G12   0  90 --       o",
        "G30  --  -- 20       o",
        "R12  30   0 33       *",
    };
    const char* const second[] = {
        "E30  60 180 41    44 *",
        "C21  45 270 30       ?",
        "S23  30 200 39       ?",
        "                      ",
    };
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(entry(cells, 4 + i, kFirst), first[i]) << "row " << 4 + i;
        EXPECT_EQ(entry(cells, 4 + i, kSecond), second[i]) << "row " << 4 + i;
    }
    EXPECT_EQ(span_of(cells, 8, kFirst, 80), std::string(80 - kFirst + 1, ' '));
}

TEST(SkyPage, EachSatelliteAtItsPlaceWithItsMark) {
    PageCells cells = blank_cells();
    draw_sky(kSky, cells);
    const struct {
        int row, column;
        const char* text;
    } places[] = {
        {11, 16, "*G05"}, // zenith
        {11, 30, "oG12"}, // elevation 0, azimuth 90: 14 columns, 7 rows' worth, east
        {6, 16, "*R12"},  // elevation 30, due north: 4.7 rows up
        {13, 16, "*E30"}, // elevation 60, due south: 2.3 rows down
        {11, 9, "?C21"},  // elevation 45, due west: 3.5 rows' worth, 7 columns
        {15, 13, "?S23"}, // elevation 30, azimuth 200
    };
    for (const auto& p : places) {
        EXPECT_EQ(span_of(cells, p.row, p.column, p.column + 3), p.text) << p.text;
    }
    // A satellite whose place is not known is in the table only.
    for (int row = 3; row <= 19; ++row) {
        EXPECT_EQ(plot(cells, row).find("G30"), std::string::npos) << "row " << row;
    }
}

// The horizon and the rings are circles on the screen: a cell is twice as
// tall as it is wide, so a column counts half a row.
TEST(SkyPage, HorizonAndRingsAreRoundWithTheCardinalPointsOutside) {
    PageCells cells = blank_cells();
    draw_sky(SkyView{}, cells);
    EXPECT_EQ(cells_at(cells, 3, 16), 'N');
    EXPECT_EQ(cells_at(cells, 19, 16), 'S');
    EXPECT_EQ(cells_at(cells, 11, 1), 'W');
    EXPECT_EQ(cells_at(cells, 11, 31), 'E');
    const struct {
        std::uint8_t dot;
        double radius; // rows
    } circles[] = {{0xF9, 7.0}, {0xFA, 7.0 * 60 / 90}, {0xFA, 7.0 * 30 / 90}};
    for (const auto& circle : circles) {
        int found = 0;
        for (int row = 3; row <= 19; ++row) {
            for (int column = 1; column <= 33; ++column) {
                if (cells_at(cells, row, column) != circle.dot) {
                    continue;
                }
                const double across = (column - 16) / 2.0;
                const double down = row - 11;
                const double r = std::sqrt(across * across + down * down);
                // Each ring's dots lie within a cell of its radius, and none
                // of another ring is taken for one of this.
                if (std::abs(r - circle.radius) < 0.75) {
                    ++found;
                } else if (circle.dot == 0xF9) {
                    ADD_FAILURE() << "horizon dot at row " << row << ", column " << column;
                }
            }
        }
        EXPECT_GE(found, 8) << "radius " << circle.radius;
    }
    // The horizon's four points: 7 rows up and down, 14 columns across.
    EXPECT_EQ(cells_at(cells, 4, 16), 0xF9);
    EXPECT_EQ(cells_at(cells, 18, 16), 0xF9);
    EXPECT_EQ(cells_at(cells, 11, 2), 0xF9);
    EXPECT_EQ(cells_at(cells, 11, 30), 0xF9);
    EXPECT_EQ(text_of(cells, 20), "* used  o not used  ? not known");
    EXPECT_EQ(text_of(cells, 21), "rings 30\xF8 and 60\xF8, SNR in dB-Hz");
}

TEST(SkyPage, WhereTwoSatellitesMeetTheUsedOneShowsAlone) {
    for (const Used first : {Used::yes, Used::no}) {
        const Used second = first == Used::yes ? Used::no : Used::yes;
        const SkyView v = view_of({
            {G, 7, 90, 0, 30, kAbsent, kAbsent, first},
            {G, 8, 90, 0, 30, kAbsent, kAbsent, second},
        });
        PageCells cells = blank_cells();
        draw_sky(v, cells);
        const std::string shown = first == Used::yes ? "G07" : "G08";
        const std::string hidden = first == Used::yes ? "G08" : "G07";
        EXPECT_EQ(span_of(cells, 11, 16, 19), "*" + shown);
        // The hidden one's ID stands nowhere beside a mark not its own.
        EXPECT_EQ(plot(cells, 11).find(hidden), std::string::npos);
    }
}

// An ID goes before its mark where the cells after it are taken, and
// never covers another satellite's mark.
TEST(SkyPage, AnIdGivesWayToTheMarkBesideIt) {
    const SkyView v = view_of({
        {G, 7, 90, 0, 30, kAbsent, kAbsent, Used::yes},
        {G, 8, 77, 90, 30, kAbsent, kAbsent, Used::no}, // two columns east of the zenith
    });
    PageCells cells = blank_cells();
    draw_sky(v, cells);
    EXPECT_EQ(span_of(cells, 11, 13, 21), "G07* oG08");
}

// Where the IDs of a used and an unused satellite want the same cells, the
// used one's gets them.
TEST(SkyPage, TheUsedSatellitesIdsArePlacedFirst) {
    const SkyView v = view_of({
        {G, 1, 90, 0, 30, kAbsent, kAbsent, Used::no},   // column 16
        {G, 2, 64, 90, 30, kAbsent, kAbsent, Used::yes}, // column 20
        {G, 3, 51, 90, 30, kAbsent, kAbsent, Used::no},  // column 22
    });
    PageCells cells = blank_cells();
    draw_sky(v, cells);
    // G02 cannot go after its mark (G03's is there) and takes the cells
    // before it, which G01 wanted; G01 goes before its own.
    EXPECT_EQ(span_of(cells, 11, 13, 25), "G01oG02*\xFAoG03");
}

TEST(SkyPage, FortySatellitesAllInTheTable) {
    SkyView v{};
    for (int n = 1; n <= 20; ++n) {
        add(v, {G, n, 10 + n, 10 * n, 20 + n, kAbsent, kAbsent, Used::yes});
    }
    for (int n = 1; n <= 20; ++n) {
        add(v, {E, n, 10 + n, 10 * n, 20 + n, kAbsent, 30, Used::no});
    }
    PageCells cells = blank_cells();
    draw_sky(v, cells);
    EXPECT_EQ(entry(cells, 4, kFirst).substr(0, 3), "G01");
    EXPECT_EQ(entry(cells, 23, kFirst), "G20  30 200 40       *");
    EXPECT_EQ(entry(cells, 4, kSecond).substr(0, 3), "E01");
    EXPECT_EQ(entry(cells, 23, kSecond), "E20  30 200 40    30 o");
    EXPECT_EQ(plot(cells, 22), std::string(33, ' ')); // none left out
}

TEST(SkyPage, BeyondFortyTheWeakestUnusedAreLeftOutAndCounted) {
    SkyView v{};
    for (int n = 1; n <= 40; ++n) {
        add(v, {G, n, 45, 0, 40, kAbsent, kAbsent, Used::yes});
    }
    // Weaker than every used one, but the fix uses them: they stay.
    v.satellites[0].snr[kBandL1] = 5;
    v.satellites[1].snr[kBandL1] = 6;
    add(v, {R, 1, 45, 0, 31, kAbsent, kAbsent, Used::no});
    add(v, {R, 2, 45, 0, 30, kAbsent, kAbsent, Used::no});
    add(v, {R, 3, 45, 0, 32, kAbsent, kAbsent, Used::no});
    PageCells cells = blank_cells();
    draw_sky(v, cells);
    EXPECT_EQ(plot(cells, 22), "+3 not in the table              ");
    std::string table;
    for (int row = 4; row <= 23; ++row) {
        table += entry(cells, row, kFirst) + entry(cells, row, kSecond);
    }
    EXPECT_NE(table.find("G01"), std::string::npos);
    EXPECT_NE(table.find("G40"), std::string::npos);
    EXPECT_EQ(table.find("R0"), std::string::npos);
    // The plot has room for all.
    EXPECT_EQ(text_of(cells, 2), "In view/used:  GPS 40/40  GLONASS 3/0");
}

TEST(SkyPage, CountsTakeTheSystemsLettersWhenTheNamesDoNotFit) {
    SkyView v{};
    const Constellation systems[] = {G, R, E, C};
    for (const Constellation system : systems) {
        for (int n = 1; n <= 12; ++n) {
            add(v, {system, n, 30, 0, 30, kAbsent, kAbsent, n <= 10 ? Used::yes : Used::no});
        }
    }
    for (const Constellation system : {Constellation::qzss, Constellation::navic, S}) {
        for (int n = 1; n <= 3; ++n) {
            add(v, {system, n, 30, 0, 30, kAbsent, kAbsent, Used::unknown});
        }
    }
    PageCells cells = blank_cells();
    draw_sky(v, cells);
    EXPECT_EQ(text_of(cells, 2),
              "In view/used:  G 12/10  R 12/10  E 12/10  C 12/10  J 3/?  I 3/?  S 3/?");
}

TEST(SkyPage, NoSatellitesSaysSo) {
    PageCells cells = blank_cells();
    draw_sky(SkyView{}, cells);
    EXPECT_EQ(text_of(cells, 2), "In view/used:");
    EXPECT_EQ(span_of(cells, 3, kFirst, 80), std::string(80 - kFirst + 1, ' '));
    EXPECT_EQ(span_of(cells, 4, kFirst, kFirst + 20), "No satellites in view");
}

TEST(SkyPage, RowOneIsLeftToTheFrame) {
    PageCells cells = blank_cells();
    draw_sky(kSky, cells);
    EXPECT_EQ(text_of(cells, 1), "");
}

} // namespace
