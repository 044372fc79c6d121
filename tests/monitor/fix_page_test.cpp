// The fix page drawn into cells from fix watches whose figures are known:
// fixes placed by metres on rings about a centre, ticks that make round
// seconds, trends of chosen values.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "monitor/fix_page.h"
#include "tests/monitor/fix_support.h"
#include "tests/monitor/sky_fixture.h"

using namespace sky_test;

namespace {

constexpr double kTicksPerSecond = 1193182.0 / 65536.0;

std::uint32_t ticks(double seconds) {
    return static_cast<std::uint32_t>(std::lround(seconds * kTicksPerSecond));
}

const GeodeticPoint kCentre{46.2044, 6.1432, 375.0};

class FixPageTest : public ::testing::Test {
  protected:
    // Eight fixes on a ring of `inner` metres and eight on one of 3 m about
    // the centre, at 375 m, the latest the last of the outer ring (due
    // north-west).
    void add_rings(double inner) {
        for (const auto& p : fix_test::ring_points({{inner, 8, 0.0}, {3.0, 8, 22.5}})) {
            ASSERT_TRUE(fix_stats_add(&watch.statistics,
                                      fix_test::displaced(kCentre, p.east, p.north, 375.0)));
        }
    }

    PageCells draw(std::uint32_t now) {
        fix_page_read_statistics(watch.statistics, &view);
        fix_page_read_trends(watch.trends, now, &view);
        PageCells cells = blank_cells();
        draw_fix(watch, view, now, cells);
        return cells;
    }

    // Row 2: the time to first fix, and from column 42 the epochs' share.
    using Row2 = std::pair<std::string, std::string>;
    static Row2 first_fix_row(const PageCells& cells) {
        std::string ttff = span_of(cells, 2, 1, 41);
        ttff.erase(ttff.find_last_not_of(' ') + 1);
        std::string share = span_of(cells, 2, 42, 80);
        share.erase(share.find_last_not_of(' ') + 1);
        return {ttff, share};
    }

    // The figures at the left of the scatter, or of a sparkline.
    static std::string left(const PageCells& cells, int row) {
        std::string text = span_of(cells, row, 1, row >= 18 ? 20 : kScatterFrameColumn - 1);
        text.erase(text.find_last_not_of(' ') + 1);
        return text;
    }

    FixWatch watch{};
    static FixPageView view;
};
FixPageView FixPageTest::view;

TEST_F(FixPageTest, BeforeTheFirstCharacterEveryFigureIsUnknown) {
    const PageCells cells = draw(5000);
    EXPECT_EQ(first_fix_row(cells),
              (Row2{"Time to first fix: no character yet", "Epochs with a fix: none yet"}));
    EXPECT_EQ(text_of(cells, 3), "Fix lost: no fix yet");
    EXPECT_EQ(left(cells, 5), "About the mean, 0 fixes");
    const std::vector<std::string> rows = {
        "Latitude   unknown", "Longitude  unknown", "Altitude   unknown", "SD         unknown",
        "CEP50      unknown", "CEP95      unknown", "2DRMS      unknown", "Farthest   unknown"};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(left(cells, 6 + static_cast<int>(i)), rows[i]);
    }
    EXPECT_NE(row_of(cells, 5 + 1 + 9 / 2 + 2).find("no fix yet"), std::string::npos);
    for (int trend = 0; trend < 3; ++trend) {
        EXPECT_EQ(left(cells, 19 + 2 * trend), "no values yet");
        EXPECT_EQ(span_of(cells, 18 + 2 * trend, 21, 80), std::string(60, ' '));
        EXPECT_EQ(span_of(cells, 19 + 2 * trend, 21, 80), std::string(60, ' ')) << "no 0 drawn";
    }
}

TEST_F(FixPageTest, TheFirstFixCountsUpUntilThereIsOne) {
    ttff_line_started(&watch.first_fix, 1000);
    const EpochReport searching{PositionSentence::gga, true, 43200.0, false, false};
    ttff_report(&watch.first_fix, searching, 1010);
    PageCells cells = draw(1000 + ticks(12.3));
    EXPECT_EQ(first_fix_row(cells),
              (Row2{"Time to first fix: searching, 12.3 s", "Epochs with a fix 0.0 % of 1"}));
    EXPECT_EQ(text_of(cells, 3), "Fix lost: no fix yet");

    const EpochReport fixed{PositionSentence::gga, true, 43201.0, true, true};
    ttff_report(&watch.first_fix, fixed, 1000 + ticks(34.2));
    cells = draw(1000 + ticks(100.0));
    EXPECT_EQ(first_fix_row(cells),
              (Row2{"Time to first fix 34.2 s", "Epochs with a fix 50.0 % of 2"}));
    EXPECT_EQ(text_of(cells, 3), "Fix lost: never");

    // Lost at 200 s, searching for 5 s; then fixed again after 8 s.
    const EpochReport lost{PositionSentence::gga, true, 43202.0, false, false};
    ttff_report(&watch.first_fix, lost, 1000 + ticks(200.0));
    cells = draw(1000 + ticks(205.0));
    EXPECT_EQ(text_of(cells, 3), "Fix lost 1 time, the last 5.0 s ago; searching since");
    const EpochReport again{PositionSentence::gga, true, 43203.0, true, true};
    ttff_report(&watch.first_fix, again, 1000 + ticks(208.0));
    cells = draw(1000 + ticks(260.0));
    EXPECT_EQ(text_of(cells, 3), "Fix lost 1 time, the last 60.0 s ago; fixed again after 8.0 s");
    EXPECT_EQ(first_fix_row(cells),
              (Row2{"Time to first fix 34.2 s", "Epochs with a fix 50.0 % of 4"}));
}

// Sixteen fixes: eight at 1 m, eight at 3 m. The mean is the centre; the
// spread is sqrt((8 * 1 / 2 + 8 * 9 / 2) / 16) = 1.58 m north and east;
// CEP50 1 m and CEP95 3 m by the nearest rank; 2DRMS twice sqrt(2 * 2.5).
TEST_F(FixPageTest, TheStatisticsAboutTheMeanWithTheirUnitsAndCounts) {
    add_rings(1.0);
    const PageCells cells = draw(0);
    EXPECT_EQ(left(cells, 5), "About the mean, 16 fixes");
    EXPECT_EQ(left(cells, 6), "Latitude   46.2044000\xF8N");
    EXPECT_EQ(left(cells, 7), "Longitude  6.1432000\xF8"
                              "E");
    EXPECT_EQ(left(cells, 8), "Altitude   375.00 m over 16 fixes");
    EXPECT_EQ(left(cells, 9), "SD         N 1.58  E 1.58  U 0.00 m");
    EXPECT_EQ(left(cells, 10), "CEP50      1.00 m over 16 fixes");
    EXPECT_EQ(left(cells, 11), "CEP95      3.00 m over 16 fixes");
    EXPECT_EQ(left(cells, 12), "2DRMS      4.47 m over 16 fixes");
    EXPECT_EQ(left(cells, 13), "Farthest   3.00 m over 16 fixes");
    EXPECT_EQ(left(cells, 14), "--reference=LAT,LON[,ALT] takes them against");
    EXPECT_EQ(left(cells, 15), "a known point instead of the mean");
    EXPECT_EQ(span_of(cells, 16, 1, 20), "r starts them again ");
}

// Against a reference at the centre: root mean squares about it, the
// shares within reach (eight of sixteen within 1 and 2 m, all within 5 and
// 10), and the mean's offset from it; south and west as such.
TEST_F(FixPageTest, TheStatisticsAgainstAReference) {
    fix_stats_set_reference(&watch.statistics,
                            FixReference{kCentre.latitude, kCentre.longitude, true, 370.0});
    add_rings(0.9);
    const PageCells cells = draw(0);
    EXPECT_EQ(left(cells, 5), "About the reference, 16 fixes");
    EXPECT_EQ(left(cells, 9), "RMS        N 1.57  E 1.57  U 5.00 m");
    EXPECT_EQ(left(cells, 10), "CEP50      0.90 m over 16 fixes");
    EXPECT_EQ(left(cells, 14), "Within 1 m 50%  2 m 50%  5 m 100%  10 m 100%");
    EXPECT_EQ(left(cells, 15), "Mean off   N +0.00  E +0.00  U +5.00 m");

    FixWatch south{};
    fix_stats_add(&south.statistics, FixPosition{-33.9, -18.4, false, 0.0});
    fix_page_read_statistics(south.statistics, &view);
    fix_page_read_trends(south.trends, 0, &view);
    PageCells southern = blank_cells();
    draw_fix(south, view, 0, southern);
    EXPECT_EQ(left(southern, 6), "Latitude   33.9000000\xF8S");
    EXPECT_EQ(left(southern, 7), "Longitude  18.4000000\xF8W");
    EXPECT_EQ(left(southern, 8), "Altitude   unknown") << "no fix reported one";
    EXPECT_EQ(left(southern, 9), "SD         unknown") << "one fix has no spread";
}

// The scatter: north up, the centre in the middle of its box, the rings
// fitted to it: 2.77 m north and south (the outer ring at 22.5 degrees)
// need rows of 1 m for the box's four rows either side, so a column is
// 0.5 m. The latest fix is marked where it is.
TEST_F(FixPageTest, TheScatterIsFittedToItsBoxAndMarksTheLatestFix) {
    add_rings(1.0);
    const PageCells cells = draw(0);
    const int left_frame = kScatterFrameColumn;
    const int top = kScatterFrameRow;
    const int centre_column = left_frame + 1 + kScatterColumns / 2;
    const int centre_row = top + 1 + kScatterRows / 2;
    EXPECT_EQ(cells_at(cells, top, centre_column), 'N');
    EXPECT_EQ(cells_at(cells, top, left_frame), 0xDA);
    EXPECT_EQ(cells_at(cells, top + kScatterRows + 1, left_frame + kScatterColumns + 1), 0xD9);
    EXPECT_EQ(cells_at(cells, centre_row, centre_column), '+') << "no fix at the mean";
    EXPECT_EQ(span_of(cells, 16, 20, 80),
              std::string(26, ' ') + "0.5 m a column, 1 m a row; X latest");
    EXPECT_EQ(cells_at(cells, centre_row, centre_column + 2), 0xB0) << "1 m east: one fix";
    EXPECT_EQ(cells_at(cells, centre_row - 1, centre_column + 6), 0xB0)
        << "3 m at 67.5 degrees: 2.77 m east, 1.15 m north";
    // The latest, 3 m at 337.5 degrees: 1.15 m west, 2.77 m north.
    EXPECT_EQ(cells_at(cells, centre_row - 3, centre_column - 2), 'X');
    int marks = 0;
    for (int row = top + 1; row <= top + kScatterRows; ++row) {
        for (int column = left_frame + 1; column <= left_frame + kScatterColumns; ++column) {
            marks += cells_at(cells, row, column) != ' ' ? 1 : 0;
        }
    }
    EXPECT_EQ(marks, 1 + 16) << "the centre, and a cell for each fix, the latest's an X";
}

// Many fixes in one cell are a darker shade.
TEST_F(FixPageTest, TheShadeOfACellTellsHowManyFixesFellInIt) {
    const struct {
        int fixes;
        std::uint8_t glyph;
    } rows[] = {{1, 0xB0}, {2, 0xB0}, {3, 0xB1}, {9, 0xB1}, {10, 0xB2}, {99, 0xB2}, {100, 0xDB}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.fixes);
        watch = FixWatch{};
        // The fixes 2 m east; one fix 2 m west to give the scatter its width,
        // the latest.
        for (int i = 0; i < row.fixes; ++i) {
            fix_stats_add(&watch.statistics, fix_test::displaced(kCentre, 2.0, 0.0, 375.0));
        }
        fix_stats_add(&watch.statistics, fix_test::displaced(kCentre, -2.0, 0.0, 375.0));
        const PageCells cells = draw(0);
        int found = 0;
        for (int column = kScatterFrameColumn + 1; column <= kScatterFrameColumn + kScatterColumns;
             ++column) {
            const int row_of_fixes = kScatterFrameRow + 1 + kScatterRows / 2;
            if (cells_at(cells, row_of_fixes, column) == row.glyph) {
                ++found;
            }
        }
        EXPECT_EQ(found, 1);
    }
}

// Each trend over its sixty columns of ten seconds, the newest at the
// right: two rows a column, five levels between the lowest and highest of
// the window, nothing where a bucket has no value; the current, lowest and
// highest beside it.
TEST_F(FixPageTest, TrendsAsSparklinesWithTheirFigures) {
    const std::uint32_t start = 100;
    // Satellites used: 6 for the first five minutes, then 10, then 12 in
    // the last ten seconds; HDOP only in the first minute; no SNR.
    for (int s = 0; s < 600; s += 2) {
        const float used = s < 300 ? 6.0F : s < 590 ? 10.0F : 12.0F;
        trend_add(&watch.trends.satellites_used, used, start + ticks(s));
        if (s < 60) {
            trend_add(&watch.trends.hdop, 1.2F, start + ticks(s));
        }
    }
    const PageCells cells = draw(start + ticks(599.0));
    EXPECT_EQ(text_of(cells, 17),
              "Last 10 minutes     a column each 10 s, the newest at the right");
    EXPECT_EQ(left(cells, 18), "Satellites used");
    EXPECT_EQ(left(cells, 19), "last 12, 6 to 12");
    const std::string top = span_of(cells, 18, 21, 80);
    const std::string bottom = span_of(cells, 19, 21, 80);
    // 6 is the lowest (level 1), 10 two thirds up (level 4), 12 the highest.
    EXPECT_EQ(top, std::string(30, ' ') + std::string(29, '\xDC') + '\xDB');
    EXPECT_EQ(bottom, std::string(30, '_') + std::string(30, '\xDB'));
    EXPECT_EQ(left(cells, 20), "HDOP");
    EXPECT_EQ(left(cells, 21), "last 1.2, 1.2 to 1.2") << "nine minutes old, still in the window";
    EXPECT_EQ(span_of(cells, 20, 21, 80), std::string(60, ' '));
    EXPECT_EQ(span_of(cells, 21, 21, 80), std::string(6, '\xDB') + std::string(54, ' '))
        << "a flat window in the middle";
    EXPECT_EQ(left(cells, 22), "SNR of used, dB-Hz");
    EXPECT_EQ(left(cells, 23), "no values yet");
}

TEST(Sparkline, LevelsAndGlyphs) {
    EXPECT_EQ(sparkline_level(6.0F, 6.0F, 12.0F), 1);
    EXPECT_EQ(sparkline_level(12.0F, 6.0F, 12.0F), 5);
    EXPECT_EQ(sparkline_level(9.0F, 6.0F, 12.0F), 3);
    EXPECT_EQ(sparkline_level(7.0F, 7.0F, 7.0F), 3) << "a flat window in the middle";
    const struct {
        int level;
        std::uint8_t top, bottom;
    } rows[] = {{0, ' ', ' '},  {1, ' ', '_'},   {2, ' ', 0xDC},
                {3, ' ', 0xDB}, {4, 0xDC, 0xDB}, {5, 0xDB, 0xDB}};
    for (const auto& row : rows) {
        EXPECT_EQ(sparkline_glyph(row.level, 1), row.top) << row.level;
        EXPECT_EQ(sparkline_glyph(row.level, 0), row.bottom) << row.level;
    }
}

} // namespace
