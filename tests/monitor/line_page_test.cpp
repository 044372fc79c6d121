// The line page drawn into cells from line statistics whose figures are
// known: lines handed over with the decoder's result at chosen ticks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "monitor/line_page.h"
#include "tests/monitor/sky_fixture.h"

using namespace sky_test;

namespace {

constexpr double kTicksPerSecond = 1193182.0 / 65536.0;

std::uint32_t ticks(double seconds) {
    return static_cast<std::uint32_t>(std::ceil(seconds * kTicksPerSecond));
}

class LinePageTest : public ::testing::Test {
  protected:
    // `text` as the decoder's copy holds it, taken with `result`.
    void take(const std::string& text, NmeaResult result, std::uint32_t tick) {
        std::uint8_t work[256] = {};
        std::memcpy(work, text.data(), std::min<std::size_t>(text.size(), 255));
        line_stats_take(&stats, result, work, tick);
    }

    PageCells draw(std::uint32_t now, std::uint32_t characters, bool last_lines = false,
                   std::uint32_t baud = 9600, std::uint8_t lcr = 0x03) const {
        PageCells cells = blank_cells();
        draw_line(stats, LineFacts{now, characters, baud, lcr, last_lines}, cells);
        return cells;
    }

    LineStatistics stats{};
};

const std::string kGga = "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47";

TEST_F(LinePageTest, BeforeAnyLine) {
    const PageCells cells = draw(100, 0);
    EXPECT_EQ(text_of(cells, 2), "Characters unknown of 960/s at 9600 baud 8N1");
    EXPECT_EQ(text_of(cells, 3), "Lines 0: checksum failed 0, no $ 0, cut at 255 0, not decoded 0");
    EXPECT_EQ(text_of(cells, 4),
              "Set ago  time+position never  dilutions never  satellites never  speed never");
    EXPECT_EQ(text_of(cells, 7), "No sentence with a right checksum yet");
    const PageCells lines = draw(100, 0, true);
    EXPECT_EQ(text_of(lines, 7), " No line yet");
}

// 912 characters a second of the 960 that 9600 baud carries at 8N1: 95 %,
// nineteen of the bar's twenty cells.
TEST_F(LinePageTest, TheCharactersASecondAgainstWhatTheLineCarries) {
    // 9120 characters in 182 ticks, 9.9964 s.
    line_stats_characters(&stats, 1000, 500);
    PageCells cells = draw(500 + 182, 1000 + 9120);
    const std::string bar = std::string(19, '\xDB') + '\xB0';
    EXPECT_EQ(text_of(cells, 2), "Characters 912/s of 960/s at 9600 baud 8N1  " + bar + " 95 %");
    // A stream faster than its line: the bar full, the share as it is.
    cells = draw(500 + 182, 1000 + 19190, false, 9600, 0x1B);
    EXPECT_EQ(text_of(cells, 2),
              "Characters 1920/s of 873/s at 9600 baud 8E1  " + std::string(20, '\xDB') + " 220 %");
    cells = draw(500 + 182, 1000, false, 4800, 0x07);
    EXPECT_EQ(text_of(cells, 2),
              "Characters 0/s of 436/s at 4800 baud 8N2  " + std::string(20, '\xB0') + " 0 %");
}

// Each class of line counted once; each identifier with its lines, lines a
// second and the age of its last; the ones the decoder does not take
// marked.
TEST_F(LinePageTest, TheCountsAndTheTableOfIdentifiers) {
    const std::uint32_t start = 1000;
    for (int s = 0; s < 12; ++s) {
        take(kGga, NMEA_OK, start + ticks(s + 0.1));
        take("$GPGSV,1,1,00*79", NMEA_OK, start + ticks(s + 0.2));
        take("$GPGSV,1,1,00*79", NMEA_OK, start + ticks(s + 0.25));
    }
    take("$PUBX,00*33", NMEA_UNKNOWN, start + ticks(11.3));
    take("$GPGGA,bad*00", NMEA_BAD_CHECKSUM, start + ticks(11.4));
    take("GPGGA", NMEA_NO_START, start + ticks(11.5));
    take("$GPGGA," + std::string(248, '1'), NMEA_BAD_CHECKSUM, start + ticks(11.6));
    const PageCells cells = draw(start + ticks(12.0), 0);
    EXPECT_EQ(text_of(cells, 3),
              "Lines 40: checksum failed 1, no $ 1, cut at 255 1, not decoded 1");
    EXPECT_EQ(text_of(cells, 4),
              "Set ago  time+position 0.9 s  dilutions 0.9 s  satellites 0.8 s  speed never");
    EXPECT_EQ(text_of(cells, 5),
              "By identifier, rates over the last 10 s; ? not decoded; l: the last lines");
    EXPECT_EQ(text_of(cells, 6),
              "Sentence   lines   per s   age s        Sentence   lines   per s   age s");
    EXPECT_EQ(text_of(cells, 7), "GPGGA         12     1.0     0.9");
    EXPECT_EQ(text_of(cells, 8), "GPGSV         24     2.0     0.8");
    EXPECT_EQ(text_of(cells, 9), "PUBX           1       -     0.7 ?");
    EXPECT_EQ(text_of(cells, 10), "");
}

// The table's second column, and the entry of every identifier after the
// table's bound.
TEST_F(LinePageTest, ManyIdentifiersFillTwoColumnsAndThenOther) {
    for (int i = 0; i < kLineIdentifiers + 3; ++i) {
        char line[16];
        std::snprintf(line, sizeof line, "$PX%03d*00", i);
        take(line, NMEA_UNKNOWN, 100);
    }
    const PageCells cells = draw(100 + ticks(1.0), 0);
    EXPECT_EQ(span_of(cells, 7, 1, 7), "PX000  ");
    EXPECT_EQ(span_of(cells, 23, 1, 7), "PX016  ");
    EXPECT_EQ(span_of(cells, 7, 41, 47), "PX017  ");
    EXPECT_EQ(span_of(cells, 21, 41, 47), "PX031  ");
    EXPECT_EQ(text_of(cells, 22).substr(40), "other          3       -     1.0 ?");
}

// The last lines as they came, the newest at the bottom: control bytes as
// the glyphs the PC shows for them, the failed ones marked, a line longer
// than its row marked at the row's end.
TEST_F(LinePageTest, TheLastLinesAsTheyCame) {
    for (int i = 0; i < 20; ++i) {
        take("$GPXYZ," + std::to_string(i) + "*00", NMEA_UNKNOWN, 10);
    }
    take(kGga, NMEA_OK, 11);
    take("$GPGGA,\x1b[2J\x07,\x7F\xE9*00", NMEA_BAD_CHECKSUM, 12);
    take("GPGGA,1", NMEA_NO_START, 13);
    take("$GPGGA," + std::string(248, '2'), NMEA_BAD_CHECKSUM, 14);
    const PageCells cells = draw(20, 0, true);
    EXPECT_EQ(text_of(cells, 5), "The last 16 lines as they came, the newest last; l: the table");
    EXPECT_EQ(text_of(cells, 6), "! checksum failed  > cut at 255  $ no $  ? not decoded");
    EXPECT_EQ(text_of(cells, 7), "?$GPXYZ,8*00") << "the oldest of the sixteen";
    EXPECT_EQ(text_of(cells, 18), "?$GPXYZ,19*00");
    EXPECT_EQ(text_of(cells, 19), " " + kGga);
    EXPECT_EQ(text_of(cells, 20), "!$GPGGA,\x1b[2J\x07,\x7F\xE9*00");
    EXPECT_EQ(text_of(cells, 21), "$GPGGA,1");
    EXPECT_EQ(text_of(cells, 22), ">$GPGGA," + std::string(71, '2') + "\xAF");
    EXPECT_EQ(text_of(cells, 23), "");
}

} // namespace
