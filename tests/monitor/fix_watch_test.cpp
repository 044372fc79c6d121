// The fix page's figures fed from the decoder: real receivers' captures
// replayed byte by byte at 9600 baud in virtual time, through the line
// assembler, the decoder and the fix watch as the main loop hands them on,
// against the same figures worked out here from the capture's text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "monitor/fix_watch.h"
#include "nmea/fix_state.h"
#include "nmea/nmea.h"
#include "serial/line_assembler.h"
#include "tests/monitor/fix_support.h"
#include "tests/support/program_globals.h"

namespace {

constexpr double kTicksPerSecond = 1193182.0 / 65536.0;
constexpr double kSecondsPerCharacter = 10.0 / 9600.0;

std::string captures_dir() {
    if (const char* dir = std::getenv("VANDREL_CAPTURES_DIR")) {
        return dir;
    }
    return VANDREL_CAPTURES_DIR;
}

std::uint32_t tick_of_byte(std::uint32_t start, std::size_t index) {
    return start + static_cast<std::uint32_t>(index * kSecondsPerCharacter * kTicksPerSecond);
}

// ---- the figures from the capture's text -------------------------------------------

std::vector<std::string> fields_of(const std::string& line) {
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(line.substr(0, line.find('*')));
    while (std::getline(in, field, ',')) {
        fields.push_back(field);
    }
    if (!line.empty() && line[line.find('*') - 1] == ',') {
        fields.emplace_back();
    }
    return fields;
}

bool checksum_holds(const std::string& line) {
    const std::size_t star = line.find('*');
    if (line.empty() || line[0] != '$' || star == std::string::npos || star + 3 > line.size()) {
        return false;
    }
    unsigned sum = 0;
    for (std::size_t i = 1; i < star; ++i) {
        sum ^= static_cast<unsigned char>(line[i]);
    }
    return sum == std::strtoul(line.substr(star + 1, 2).c_str(), nullptr, 16);
}

// ddmm.mmmm and its hemisphere as signed degrees.
double degrees_of(const std::string& text, const std::string& hemisphere) {
    const double value = std::strtod(text.c_str(), nullptr);
    const double whole = std::trunc(value / 100);
    const double degrees = whole + (value - whole * 100) / 60;
    return hemisphere == "S" || hemisphere == "W" ? -degrees : degrees;
}

struct Expected {
    std::uint32_t first_character_tick = 0;
    bool fixed = false;
    std::uint32_t first_fix_tick = 0;
    std::uint32_t epochs = 0;
    std::uint32_t fixed_epochs = 0;
    std::vector<FixPosition> fixes; // the first valid report of each fixed epoch
};

// Every GP GGA, RMC and GLL whose checksum holds, in the order they came,
// each at the tick of the CR that ends it: an epoch is the reports of one UTC
// time, and a report of a sentence the epoch already has begins the next.
Expected expected_of(const std::string& bytes, std::uint32_t start) {
    Expected e;
    e.first_character_tick = start;
    bool epoch_open = false;
    std::string time;
    std::vector<std::string> sentences;
    bool epoch_fixed = false;
    bool altitude_taken = false;
    std::size_t line_start = 0;
    for (std::size_t i = 0; i <= bytes.size(); ++i) {
        if (i < bytes.size() && bytes[i] != '\r' && bytes[i] != '\n') {
            continue;
        }
        const std::string line = bytes.substr(line_start, i - line_start);
        const std::uint32_t tick = tick_of_byte(start, i);
        line_start = i + 1;
        const bool gga = line.starts_with("$GPGGA,");
        const bool rmc = line.starts_with("$GPRMC,");
        const bool gll = line.starts_with("$GPGLL,");
        if ((!gga && !rmc && !gll) || !checksum_holds(line)) {
            continue;
        }
        const std::vector<std::string> f = fields_of(line);
        const std::string type = line.substr(3, 3);
        const std::string& utc = f[gll ? 5 : 1];
        if (!epoch_open || utc != time ||
            std::find(sentences.begin(), sentences.end(), type) != sentences.end()) {
            ++e.epochs;
            epoch_open = true;
            time = utc;
            sentences.clear();
            epoch_fixed = false;
            altitude_taken = false;
        }
        sentences.push_back(type);
        const bool valid = gga ? std::atoi(f[6].c_str()) > 0 : f[gll ? 6 : 2] == "A";
        const int lat = gga ? 2 : gll ? 1 : 3;
        if (!valid || f[lat].empty()) {
            continue;
        }
        if (!e.fixed) {
            e.fixed = true;
            e.first_fix_tick = tick;
        }
        if (!epoch_fixed) {
            epoch_fixed = true;
            ++e.fixed_epochs;
            e.fixes.push_back(FixPosition{degrees_of(f[lat], f[lat + 1]),
                                          degrees_of(f[lat + 2], f[lat + 3]), false, 0.0});
        }
        if (gga && !altitude_taken && !f[9].empty()) {
            altitude_taken = true;
            e.fixes.back().has_altitude = true;
            e.fixes.back().altitude = std::strtod(f[9].c_str(), nullptr);
        }
    }
    return e;
}

struct Spread {
    double latitude = 0, longitude = 0, altitude = 0;
    std::uint32_t altitudes = 0;
    double north = 0, east = 0, up = 0;
    double cep50 = 0, cep95 = 0;
};

// About the mean, metres from degrees by the ellipsoid's radii of
// curvature at the mean latitude: first order, well below a millimetre
// for the spread of a receiver at rest.
Spread spread_of(const std::vector<FixPosition>& fixes) {
    Spread s;
    for (const FixPosition& f : fixes) {
        s.latitude += f.latitude / fixes.size();
        s.longitude += f.longitude / fixes.size();
        if (f.has_altitude) {
            s.altitude += f.altitude;
            ++s.altitudes;
        }
    }
    s.altitude /= s.altitudes;
    const double m = fix_test::meridian_radius(s.latitude) + s.altitude;
    const double n = (fix_test::prime_vertical_radius(s.latitude) + s.altitude) *
                     std::cos(s.latitude / fix_test::kDegreesPerRadian);
    std::vector<double> distances;
    for (const FixPosition& f : fixes) {
        const double north = (f.latitude - s.latitude) / fix_test::kDegreesPerRadian * m;
        const double east = (f.longitude - s.longitude) / fix_test::kDegreesPerRadian * n;
        s.north += north * north / fixes.size();
        s.east += east * east / fixes.size();
        distances.push_back(std::hypot(north, east));
        if (f.has_altitude) {
            s.up += (f.altitude - s.altitude) * (f.altitude - s.altitude) / s.altitudes;
        }
    }
    s.north = std::sqrt(s.north);
    s.east = std::sqrt(s.east);
    s.up = std::sqrt(s.up);
    std::sort(distances.begin(), distances.end());
    const auto rank = [&](std::size_t percent) {
        return distances[(distances.size() * percent + 99) / 100 - 1];
    };
    s.cep50 = rank(50);
    s.cep95 = rank(95);
    return s;
}

// ---- the replay ----------------------------------------------------------------------

// The capture's bytes through the assembler at 9600 baud from `start`, each
// finished line decoded and handed to the fix watch at its tick, as the
// main loop does; the first character noted as it comes.
void replay(const std::string& bytes, std::uint32_t start) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const std::uint32_t tick = tick_of_byte(start, i);
        rx_accept_byte(static_cast<std::uint8_t>(bytes[i]));
        fix_watch_line_started(tick);
        if (line_ready.load() != 0) {
            const NmeaResult result = nmea_decode(sentence_buffer);
            fix_watch_take(result, sentence_buffer.work, tick);
        }
    }
}

std::string read_capture(const std::string& name) {
    std::ifstream in(captures_dir() + "/" + name + ".log", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class FixWatchCapture : public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override {
        reset_program_globals();
        fix_watch_start(FixSettings{});
    }
};

TEST_P(FixWatchCapture, FirstFixEpochsAndStatisticsAgreeWithTheCapture) {
    const std::string bytes = read_capture(GetParam());
    ASSERT_FALSE(bytes.empty()) << GetParam();
    // Near the wrap of the tick count, so that every span crosses it.
    const std::uint32_t start = 0xFFFFFFFFU - 300;
    const Expected e = expected_of(bytes, start);
    ASSERT_TRUE(e.fixed) << "a capture with a fix";
    replay(bytes, start);

    const FirstFix& f = fix_watch.first_fix;
    EXPECT_EQ(f.first_character_tick, e.first_character_tick);
    ASSERT_TRUE(f.fixed_once);
    EXPECT_EQ(f.first_fix_tick, e.first_fix_tick);
    const FixFigure ttff = ttff_time_to_first_fix(f, 0);
    ASSERT_TRUE(ttff.known);
    EXPECT_NEAR(ttff.value, (e.first_fix_tick - e.first_character_tick) / kTicksPerSecond, 1e-9);
    EXPECT_EQ(f.epochs, e.epochs);
    EXPECT_EQ(f.fixed_epochs, e.fixed_epochs);
    EXPECT_FALSE(f.loss.lost_once);

    ASSERT_EQ(fix_watch.statistics.fixes, e.fixes.size());
    static FixStatisticsReading reading;
    fix_stats_read(fix_watch.statistics, &reading);
    const Spread s = spread_of(e.fixes);
    EXPECT_NEAR(reading.latitude.value, s.latitude, 1e-9);
    EXPECT_NEAR(reading.longitude.value, s.longitude, 1e-9);
    EXPECT_NEAR(reading.altitude.value, s.altitude, 1e-6);
    EXPECT_EQ(reading.altitude.count, s.altitudes);
    if (e.fixes.size() >= 2) {
        EXPECT_NEAR(reading.deviation_north.value, s.north, 1e-3 + s.north * 1e-4);
        EXPECT_NEAR(reading.deviation_east.value, s.east, 1e-3 + s.east * 1e-4);
        EXPECT_NEAR(reading.deviation_up.value, s.up, 1e-6);
        EXPECT_NEAR(reading.cep50.value, s.cep50, 1e-3 + s.cep50 * 1e-4);
        EXPECT_NEAR(reading.cep95.value, s.cep95, 1e-3 + s.cep95 * 1e-4);
    }
}

// Receivers at rest (the figures here are first order in the spread) that
// search before their first fix (GGA with quality 0, RMC and GLL V, with
// or without a position or a time in them), and one that has its fix from
// the start.
INSTANTIATE_TEST_SUITE_P(Captures, FixWatchCapture,
                         ::testing::Values("mtk-3301", "haicom-305N", "sl869", "foretrex-201",
                                           "hemi", "bu353s4"),
                         [](const auto& info) {
                             std::string name = info.param;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// ---- the sentences themselves ----------------------------------------------------------

class FixWatchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        reset_program_globals();
        fix_watch_start(FixSettings{});
    }

    static std::string with_checksum(const std::string& body) {
        char text[256] = {};
        std::memcpy(text, body.data(), body.size());
        nmea_append_checksum(text);
        return text;
    }

    static NmeaResult take(const std::string& body, std::uint32_t tick) {
        for (const char c : with_checksum(body)) {
            rx_accept_byte(static_cast<std::uint8_t>(c));
        }
        EXPECT_EQ(line_ready.load(), 1) << body;
        const NmeaResult result = nmea_decode(sentence_buffer);
        fix_watch_take(result, sentence_buffer.work, tick);
        return result;
    }
};

// A receiver that loses its fix leaves the position empty: those epochs
// count, without a fix, and the loss and the fix again are seen.
TEST_F(FixWatchTest, EpochsWithoutAPositionCountAndTheLossIsSeen) {
    const char* fixed = "$GPGGA,1200%02d,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,";
    const char* lost = "$GPGGA,1200%02d,,,,,0,00,99.9,,,,,,";
    const char* rmc_lost = "$GPRMC,1200%02d,V,,,,,,,230394,,";
    char body[128];
    std::uint32_t tick = 1000;
    for (int second = 0; second < 10; ++second) {
        const bool has_fix = second < 3 || second >= 7;
        std::snprintf(body, sizeof body, has_fix ? fixed : lost, second);
        EXPECT_EQ(take(body, tick), NMEA_OK);
        if (!has_fix) {
            std::snprintf(body, sizeof body, rmc_lost, second);
            EXPECT_EQ(take(body, tick + 1), NMEA_OK);
        }
        tick += 18;
    }
    const FirstFix& f = fix_watch.first_fix;
    EXPECT_EQ(f.epochs, 10U) << "the GGA and RMC of a second are one epoch";
    EXPECT_EQ(f.fixed_epochs, 6U);
    ASSERT_TRUE(f.loss.lost_once);
    EXPECT_EQ(f.loss.losses, 1U);
    EXPECT_EQ(f.loss.lost_tick, 1000U + 3 * 18);
    EXPECT_TRUE(f.loss.fixed_again);
    EXPECT_EQ(f.loss.fix_again_ticks, 4U * 18);
    EXPECT_EQ(fix_watch.statistics.fixes, 6U);
}

// An RMC before the GGA of its second: the fix is counted once, its
// altitude from the GGA; the epoch's GGA does not count a second fix.
TEST_F(FixWatchTest, TheAltitudeOfTheEpochComesFromItsGga) {
    take("$GPRMC,120000,A,4807.038,N,01131.000,E,0.0,0.0,230394,,", 10);
    EXPECT_EQ(fix_watch.statistics.fixes, 1U);
    EXPECT_EQ(fix_watch.statistics.altitude_fixes, 0U);
    const std::uint32_t changes = fix_watch.statistics_changes;
    take("$GPGGA,120000,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,", 11);
    EXPECT_EQ(fix_watch.statistics.fixes, 1U);
    EXPECT_EQ(fix_watch.statistics.altitude_fixes, 1U);
    EXPECT_DOUBLE_EQ(fix_watch.statistics.altitude_mean, 545.4);
    EXPECT_GT(fix_watch.statistics_changes, changes) << "the page reads them again";
    EXPECT_EQ(fix_watch.first_fix.epochs, 1U);
}

// The trends take what the fix state holds at each new epoch, once a
// sentence has given it: no 0 before the first GGA, nor an HDOP of 0 before
// the first GGA or GSA.
TEST_F(FixWatchTest, TrendsTakeTheFiguresOnceASentenceHasGivenThem) {
    take("$GPRMC,120000,A,4807.038,N,01131.000,E,0.0,0.0,230394,,", 10);
    EXPECT_EQ(fix_watch.trends.satellites_used.ring[0].values, 0U) << "no count yet";
    EXPECT_EQ(fix_watch.trends.hdop.ring[0].values, 0U);
    take("$GPGSA,A,3,04,05,09,12,24,,,,,,,,2.5,1.3,2.1", 11);
    take("$GPGSV,1,1,02,04,79,048,42,05,30,100,38", 12);
    take("$GPGGA,120001,4807.038,N,01131.000,E,1,05,1.3,545.4,M,46.9,M,,", 30);
    const Trend& used = fix_watch.trends.satellites_used;
    ASSERT_EQ(used.ring[0].values, 1U);
    EXPECT_FLOAT_EQ(used.latest, 5.0F);
    EXPECT_FLOAT_EQ(fix_watch.trends.hdop.latest, 1.3F);
    ASSERT_EQ(fix_watch.trends.used_snr.ring[0].values, 1U);
    EXPECT_FLOAT_EQ(fix_watch.trends.used_snr.latest, 40.0F) << "the mean of 42 and 38";
}

// A receiver that sends RMC and GSA but no GGA: GSA gives the HDOP, and no
// count of the satellites used, whose trend stays empty instead of showing
// the fix state's 0.
TEST_F(FixWatchTest, WithoutGgaTheHdopHasATrendAndTheSatellitesUsedNone) {
    take("$GPRMC,120000,A,4807.038,N,01131.000,E,0.0,0.0,230394,,", 10);
    take("$GPGSA,A,3,04,05,09,12,24,,,,,,,,2.5,1.3,2.1", 11);
    take("$GPRMC,120001,A,4807.038,N,01131.000,E,0.0,0.0,230394,,", 30);
    EXPECT_EQ(fix_watch.trends.satellites_used.ring[0].values, 0U) << "GSA gives no count";
    ASSERT_EQ(fix_watch.trends.hdop.ring[0].values, 1U);
    EXPECT_FLOAT_EQ(fix_watch.trends.hdop.latest, 1.3F);
}

TEST_F(FixWatchTest, LinesTheDecoderTurnedAwayFeedNothing) {
    nmea_settings.gnss = false;
    EXPECT_EQ(take("$GNGGA,120000,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,", 10),
              NMEA_UNKNOWN);
    EXPECT_EQ(fix_watch.first_fix.epochs, 0U);
    EXPECT_EQ(fix_watch.statistics.fixes, 0U);
    EXPECT_FALSE(fix_watch.satellites_used_known);
}

TEST_F(FixWatchTest, AReferenceFromTheSettingsAndARestartThatKeepsIt) {
    const FixReference reference{48.1173, 11.5166667, true, 545.0};
    fix_watch_start(FixSettings{true, reference});
    take("$GPGGA,120000,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,", 10);
    ASSERT_TRUE(fix_watch.statistics.has_reference);
    EXPECT_EQ(fix_watch.statistics.fixes, 1U);
    const std::uint32_t changes = fix_watch.statistics_changes;
    fix_watch_restart_statistics();
    EXPECT_EQ(fix_watch.statistics.fixes, 0U);
    EXPECT_TRUE(fix_watch.statistics.has_reference);
    EXPECT_DOUBLE_EQ(fix_watch.statistics.reference.latitude, 48.1173);
    EXPECT_GT(fix_watch.statistics_changes, changes);
    EXPECT_TRUE(fix_watch.first_fix.fixed_once) << "the first fix is not the statistics'";
}

} // namespace
