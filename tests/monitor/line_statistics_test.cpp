// What the line page counts, line by line, in virtual time: the lines go
// through the line assembler and the decoder as the main loop hands them
// over, and every tick is passed in as the BIOS clock would give it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "monitor/line_statistics.h"
#include "nmea/nmea.h"
#include "serial/line_assembler.h"
#include "tests/support/program_globals.h"

namespace {

constexpr double kTicksPerSecond = 1193182.0 / 65536.0;

// The first tick of second `s` after `start`.
std::uint32_t at_second(std::uint32_t start, double s) {
    return start + static_cast<std::uint32_t>(std::ceil(s * kTicksPerSecond));
}

std::string with_checksum(const std::string& body) {
    char text[300] = {};
    std::memcpy(text, body.data(), body.size());
    nmea_append_checksum(text);
    std::string line(text);
    return line.substr(0, line.size() - 2);
}

class LineStatisticsTest : public ::testing::Test {
  protected:
    void SetUp() override { reset_program_globals(); }

    // The bytes through the assembler until it has a line, then the
    // decoder, then the count, as the main loop does.
    NmeaResult take(const std::string& bytes, std::uint32_t tick) {
        for (const char c : bytes) {
            rx_accept_byte(static_cast<std::uint8_t>(c));
            if (line_ready.load() != 0) {
                break;
            }
        }
        EXPECT_EQ(line_ready.load(), 1) << bytes;
        return decode_and_count(tick);
    }

    // A finished line the assembler cannot make: one without '$'.
    NmeaResult take_without_start(const std::string& text, std::uint32_t tick) {
        std::memset(sentence_buffer.rx, 0, sizeof sentence_buffer.rx);
        std::memcpy(sentence_buffer.rx, text.data(), text.size());
        line_ready.store(1);
        return decode_and_count(tick);
    }

    NmeaResult decode_and_count(std::uint32_t tick) {
        const NmeaResult result = nmea_decode(sentence_buffer);
        line_stats_take(&stats, result, sentence_buffer.work, tick);
        return result;
    }

    const IdentifierCount* entry(const std::string& identifier) const {
        for (int i = 0; i < stats.identifier_count; ++i) {
            const IdentifierCount& e = stats.identifiers[static_cast<std::size_t>(i)];
            if (identifier == e.identifier.data()) {
                return &e;
            }
        }
        return nullptr;
    }

    LineStatistics stats{};
};

const std::string kGga =
    with_checksum("$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,");

struct LineCase {
    const char* name;
    std::string bytes;         // what comes off the line ("" for the line without '$')
    std::string without_start; // a finished line without '$'
    bool gnss;
    LineClass line_class;
    const char* identifier; // the entry it counts in, or null for none
    bool decoded;
};

const LineCase kLineCases[] = {
    {"good", kGga + "\r\n", "", false, LineClass::decoded, "GPGGA", true},
    {"bad_checksum", "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*00\r\n", "",
     false, LineClass::bad_checksum, nullptr, false},
    {"no_start", "", "GPGGA,123519*47", false, LineClass::no_start, nullptr, false},
    {"cut_at_255", "$GPGGA," + std::string(300, '1') + "\r\n", "", false, LineClass::cut, nullptr,
     false},
    {"unknown_type", with_checksum("$GPXYZ,1,2,3") + "\r\n", "", false, LineClass::not_decoded,
     "GPXYZ", false},
    {"makers_own", with_checksum("$PUBX,00,081350.00,4717.113210,N") + "\r\n", "", false,
     LineClass::not_decoded, "PUBX", false},
    {"long_makers_identifier_cut_to_six", with_checksum("$PMTK314,0,1,0,1") + "\r\n", "", false,
     LineClass::not_decoded, "PMTK31", false},
    {"other_talker_without_gnss",
     with_checksum("$GNGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,") + "\r\n", "",
     false, LineClass::not_decoded, "GNGGA", false},
    {"other_talker_with_gnss",
     with_checksum("$GNGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,") + "\r\n", "",
     true, LineClass::decoded, "GNGGA", true},
    {"glonass_satellites_with_gnss", with_checksum("$GLGSV,1,1,01,70,76,297,22") + "\r\n", "", true,
     LineClass::decoded, "GLGSV", true},
    {"empty_identifier", with_checksum("$,1,2") + "\r\n", "", false, LineClass::not_decoded, "",
     false},
};

// Each line is counted once, in the first class it belongs to, kept with
// its mark, and a line whose checksum holds counts under its identifier.
TEST_F(LineStatisticsTest, EveryKindOfLineIsCountedOnceInItsClass) {
    for (const LineCase& c : kLineCases) {
        SCOPED_TRACE(c.name);
        reset_program_globals();
        stats = LineStatistics{};
        nmea_settings.gnss = c.gnss;
        if (c.bytes.empty()) {
            take_without_start(c.without_start, 100);
        } else {
            take(c.bytes, 100);
        }
        EXPECT_EQ(stats.lines, 1U);
        EXPECT_EQ(stats.bad_checksum, c.line_class == LineClass::bad_checksum ? 1U : 0U);
        EXPECT_EQ(stats.no_start, c.line_class == LineClass::no_start ? 1U : 0U);
        EXPECT_EQ(stats.cut, c.line_class == LineClass::cut ? 1U : 0U);
        EXPECT_EQ(stats.not_decoded, c.line_class == LineClass::not_decoded ? 1U : 0U);
        const KeptLine* kept = line_stats_kept(stats, 0);
        ASSERT_NE(kept, nullptr);
        EXPECT_EQ(kept->line_class, c.line_class);
        if (c.identifier == nullptr) {
            EXPECT_EQ(stats.identifier_count, 0);
            continue;
        }
        ASSERT_EQ(stats.identifier_count, 1);
        const IdentifierCount* e = entry(c.identifier);
        ASSERT_NE(e, nullptr) << stats.identifiers[0].identifier.data();
        EXPECT_EQ(e->lines, 1U);
        EXPECT_EQ(e->decoded, c.decoded ? 1U : 0U);
        EXPECT_EQ(e->last_tick, 100U);
    }
}

TEST_F(LineStatisticsTest, TheLinesOfEachIdentifierAddUp) {
    const std::string rmc =
        with_checksum("$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W") + "\r\n";
    for (int i = 0; i < 5; ++i) {
        take(kGga + "\r\n", 10U + i);
        take(rmc, 10U + i);
    }
    take(with_checksum("$GPXYZ,1") + "\r\n", 20);
    EXPECT_EQ(stats.lines, 11U);
    ASSERT_EQ(stats.identifier_count, 3);
    EXPECT_STREQ(stats.identifiers[0].identifier.data(), "GPGGA");
    EXPECT_STREQ(stats.identifiers[1].identifier.data(), "GPRMC");
    EXPECT_STREQ(stats.identifiers[2].identifier.data(), "GPXYZ");
    EXPECT_EQ(entry("GPGGA")->lines, 5U);
    EXPECT_EQ(entry("GPRMC")->decoded, 5U);
    EXPECT_EQ(entry("GPRMC")->last_tick, 14U);
    EXPECT_EQ(stats.not_decoded, 1U);
}

// The table has a bound: the identifiers after it are counted together.
TEST_F(LineStatisticsTest, IdentifiersBeyondTheTableAreCountedAsOther) {
    for (int i = 0; i < kLineIdentifiers + 5; ++i) {
        char body[32];
        std::snprintf(body, sizeof body, "$PX%03d,1", i);
        take(with_checksum(body) + "\r\n", 50);
        take(with_checksum(body) + "\r\n", 51);
    }
    EXPECT_EQ(stats.identifier_count, kLineIdentifiers);
    EXPECT_STREQ(stats.identifiers[kLineIdentifiers - 1].identifier.data(), "PX031");
    EXPECT_EQ(stats.other.lines, 10U);
    EXPECT_EQ(stats.other.last_tick, 51U);
    EXPECT_EQ(stats.lines, 2U * (kLineIdentifiers + 5));
}

// Lines a second: steady at the receiver's rate however its lines fall
// in the seconds, a burst of lines in each round as well as one line;
// unknown before there are two seconds' lines to time; falling once the
// lines stop.
TEST_F(LineStatisticsTest, RatesFollowTheReceiver) {
    const std::uint32_t start = 1000;
    const std::string rmc =
        with_checksum("$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W");
    const std::string gsv = with_checksum("$GPGSV,3,1,10,03,41,050,46");
    // For 30 seconds: GGA at 5 Hz, RMC at 1 Hz, and each second a burst of
    // three GSV, a tick apart, the first 0.95 s into it.
    std::vector<std::pair<std::uint32_t, const std::string*>> lines;
    for (int tenth = 0; tenth < 300; tenth += 2) {
        const std::uint32_t tick = at_second(start, tenth / 10.0 + 0.05);
        lines.emplace_back(tick, &kGga);
        if (tenth % 10 == 0) {
            lines.emplace_back(tick, &rmc);
            for (std::uint32_t k = 0; k < 3; ++k) {
                lines.emplace_back(at_second(start, tenth / 10.0 + 0.95) + k, &gsv);
            }
        }
    }
    std::stable_sort(lines.begin(), lines.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::size_t next = 0;
    // A rate of -1: falling, between a third and two thirds of the steady
    // one; NAN: not looked at (the bursts that straddle the seconds are
    // timed whole once the window holds whole rounds).
    const struct {
        double at;
        bool known;
        double gga, rmc, gsv;
        double tolerance; // a tick in the time the rate is taken over
    } rows[] = {
        {0.5, false, 0, 0, 0, 0},                                  // one second's lines
        {2.5, true, 5, 1, NAN, 0.06},                              // seconds 0 to 2, timed over 2 s
        {15.5, true, 5, 1, 3, 0.006},                              // the last ten seconds
        {29.9, true, 5, 1, 3, 0.006}, {35.5, true, -1, -1, -1, 0}, // the lines stopped at 30.06
        {41.5, true, 0, 0, 0, 0},
    };
    const std::array<double, 3> steady{5, 1, 3};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.at);
        const std::uint32_t now = at_second(start, row.at);
        for (; next < lines.size() && lines[next].first <= now; ++next) {
            take(*lines[next].second + "\r\n", lines[next].first);
        }
        const std::array<std::pair<const char*, double>, 3> expected{
            {{"GPGGA", row.gga}, {"GPRMC", row.rmc}, {"GPGSV", row.gsv}}};
        for (std::size_t k = 0; k < expected.size(); ++k) {
            const auto& [identifier, rate] = expected[k];
            SCOPED_TRACE(identifier);
            const IdentifierCount* e = entry(identifier);
            if (e == nullptr) {
                EXPECT_FALSE(row.known) << "no line of it yet";
                continue;
            }
            const FixFigure f = line_stats_rate(stats, *e, now);
            ASSERT_EQ(f.known, row.known);
            if (!row.known || std::isnan(rate)) {
                continue;
            }
            EXPECT_EQ(f.unit, FigureUnit::per_second);
            if (rate < 0) {
                EXPECT_GT(f.value, steady[k] / 3);
                EXPECT_LT(f.value, steady[k] * 2 / 3);
            } else {
                EXPECT_NEAR(f.value, rate, rate * row.tolerance + 1e-9);
            }
        }
    }
    const FixFigure age = line_stats_age(*entry("GPRMC"), at_second(start, 41.5));
    ASSERT_TRUE(age.known);
    EXPECT_NEAR(age.value, 41.5 - 29.05, 0.11);
}

// A sentence rarer than the window: one line in it, over the window.
TEST_F(LineStatisticsTest, ARareSentenceIsCountedOverTheWindow) {
    const std::string txt = with_checksum("$GPTXT,01,01,02,ANTSTATUS=OK") + "\r\n";
    for (int s = 0; s <= 60; s += 20) {
        take(txt, at_second(0, s + 0.5));
    }
    EXPECT_FALSE(line_stats_rate(stats, *entry("GPTXT"), at_second(0, 5)).known)
        << "newer than the window";
    const FixFigure rate = line_stats_rate(stats, *entry("GPTXT"), at_second(0, 65));
    ASSERT_TRUE(rate.known);
    EXPECT_DOUBLE_EQ(rate.value, 0.1);
    EXPECT_EQ(rate.count, 1U);
}

// The rate follows the count across a wrap of the BIOS tick count.
TEST_F(LineStatisticsTest, RatesHoldAcrossTheWrapOfTheTickCount) {
    const std::uint32_t start = 0xFFFFFFFFU - 40;
    for (int s = 0; s < 12; ++s) {
        take(kGga + "\r\n", at_second(start, s + 0.5));
        take(kGga + "\r\n", at_second(start, s + 0.6));
    }
    const FixFigure rate = line_stats_rate(stats, *entry("GPGGA"), at_second(start, 12.2));
    ASSERT_TRUE(rate.known);
    EXPECT_NEAR(rate.value, 2.0, 0.02);
}

// The groups of the status page's figures, and the sentences that set
// them; a line the decoder did not take sets none.
TEST_F(LineStatisticsTest, TheSentencesThatSetEachGroupOfTheStatusPage) {
    const struct {
        const char* body;
        bool gnss;
        bool time_position, dilutions, satellites, motion;
    } rows[] = {
        {"$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,", false, true, true, true,
         false},
        {"$GPGLL,4916.45,N,12311.12,W,225444,A", false, true, false, false, false},
        {"$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W", false, true, false,
         false, false},
        {"$GPZDA,201530.00,04,07,2002,00,00", false, true, false, false, false},
        {"$GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1", false, false, true, true, false},
        {"$GNGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1", true, false, true, true, false},
        {"$GLGSA,A,3,70,,,,,,,,,,,,2.5,1.3,2.1", true, false, false, false, false},
        {"$GPGSV,1,1,01,07,79,048,42", false, false, false, true, false},
        {"$GLGSV,1,1,01,70,76,297,22", true, false, false, false, false},
        {"$GPVTG,054.7,T,034.4,M,005.5,N,010.2,K", false, false, false, false, true},
        {"$GNGNS,112256.000,4055.04813,N,01416.54500,E,AAN,16,0.7,112.8,46.4,,", true, true, true,
         true, false},
        {"$GNRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W", false, false, false,
         false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.body);
        reset_program_globals();
        stats = LineStatistics{};
        nmea_settings.gnss = row.gnss;
        take(with_checksum(row.body) + "\r\n", 200);
        const std::array<bool, kFigureGroups> expected{row.time_position, row.dilutions,
                                                       row.satellites, row.motion};
        for (int g = 0; g < kFigureGroups; ++g) {
            const FixFigure age = line_stats_group_age(stats, static_cast<FigureGroup>(g), 219);
            EXPECT_EQ(age.known, expected[static_cast<std::size_t>(g)]) << "group " << g;
            if (age.known) {
                EXPECT_NEAR(age.value, 19 / kTicksPerSecond, 1e-9);
            }
        }
    }
}

// Characters a second from the receive handler's count, as seen with each
// line and at each drawing: over about the last ten seconds, unknown until
// a second has passed, and falling to none on a silent line.
TEST_F(LineStatisticsTest, CharactersASecondFromTheHandlersCount) {
    const std::uint32_t start = 500;
    EXPECT_FALSE(line_stats_characters_per_second(stats, 0, start).known);
    // 900 characters a second, looked at ten times a second for 20 s.
    for (int tenth = 0; tenth <= 200; ++tenth) {
        line_stats_characters(&stats, 90U * tenth, at_second(start, tenth / 10.0));
    }
    const FixFigure rate = line_stats_characters_per_second(stats, 18000, at_second(start, 20.0));
    ASSERT_TRUE(rate.known);
    EXPECT_NEAR(rate.value, 900.0, 9.0);
    EXPECT_EQ(rate.unit, FigureUnit::per_second);
    // Silent from then on, and looked at again only 30 s later.
    const FixFigure silent = line_stats_characters_per_second(stats, 18000, at_second(start, 50.0));
    ASSERT_TRUE(silent.known);
    EXPECT_DOUBLE_EQ(silent.value, 0.0);
    // The count wraps at 2^32 without a jump in the rate.
    LineStatistics wrapping{};
    for (int s = 0; s <= 12; ++s) {
        line_stats_characters(&wrapping, 0xFFFFFF00U + 100U * s, at_second(start, s));
    }
    const FixFigure wrapped =
        line_stats_characters_per_second(wrapping, 0xFFFFFF00U + 1200U, at_second(start, 12));
    ASSERT_TRUE(wrapped.known);
    EXPECT_NEAR(wrapped.value, 100.0, 1.0);
}

TEST_F(LineStatisticsTest, CharactersASecondAreUnknownUntilASecondHasPassed) {
    line_stats_characters(&stats, 0, 100);
    EXPECT_FALSE(line_stats_characters_per_second(stats, 500, 110).known);
    const FixFigure rate = line_stats_characters_per_second(stats, 500, 119);
    ASSERT_TRUE(rate.known);
    EXPECT_NEAR(rate.value, 500 / (19 / kTicksPerSecond), 1e-9);
}

// What the line carries: the UART's rate (115200 divided by a whole
// number) over the bits of a character as the line control value sets
// them.
TEST(LineCapacity, CharactersASecondAtTheRateAndFormat) {
    const struct {
        std::uint32_t baud;
        std::uint8_t lcr;
        bool known;
        double capacity;
    } rows[] = {
        {9600, 0x03, true, 960.0}, // 8N1: 10 bits
        {4800, 0x03, true, 480.0},
        {115200, 0x03, true, 11520.0},
        {9600, 0x1B, true, 9600.0 / 11},  // 8E1
        {9600, 0x0B, true, 9600.0 / 11},  // 8O1
        {9600, 0x07, true, 9600.0 / 11},  // 8N2
        {9600, 0x02, true, 9600.0 / 9},   // 7N1
        {9600, 0x04, true, 9600.0 / 7.5}, // 5 bits, one and a half stop bits
        {12345, 0x03, true, 1280.0},      // divisor 9: 12800 baud
        {50, 0x03, true, 115200.0 / 2304 / 10},
        {0, 0x03, false, 0.0},
        {115201, 0x03, false, 0.0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.baud);
        SCOPED_TRACE(static_cast<int>(row.lcr));
        const FixFigure capacity = line_capacity(row.baud, row.lcr);
        ASSERT_EQ(capacity.known, row.known);
        if (row.known) {
            EXPECT_NEAR(capacity.value, row.capacity, 1e-9);
        }
    }
}

// The last sixteen lines, newest first by age, each as it came: its first
// 79 bytes, control bytes and all, and whether it went on.
TEST_F(LineStatisticsTest, TheLastLinesAsTheyCame) {
    EXPECT_EQ(line_stats_kept(stats, 0), nullptr);
    for (int i = 0; i < 20; ++i) {
        char body[32];
        std::snprintf(body, sizeof body, "$GPXYZ,%d", i);
        take(with_checksum(body) + "\r\n", 1);
    }
    for (int age = 0; age < kLastLines; ++age) {
        const KeptLine* kept = line_stats_kept(stats, age);
        ASSERT_NE(kept, nullptr);
        char body[32];
        std::snprintf(body, sizeof body, "$GPXYZ,%d", 19 - age);
        const std::string expected = with_checksum(body);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(kept->text.data()), kept->length),
                  expected);
        EXPECT_FALSE(kept->longer);
    }
    EXPECT_EQ(line_stats_kept(stats, kLastLines), nullptr);
    EXPECT_EQ(line_stats_kept(stats, -1), nullptr);

    const std::string control = "$GPGGA,\x1b[2J\x07\x08\x7F\xE9";
    take(control + std::string(100, 'x') + "\r\n", 2);
    const KeptLine* kept = line_stats_kept(stats, 0);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->length, kKeptCharacters);
    EXPECT_TRUE(kept->longer);
    EXPECT_EQ(kept->line_class, LineClass::bad_checksum);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(kept->text.data()), control.size()),
              control);
}

} // namespace
