// The sky view from GSV and GSA: what it holds after the sentences of real
// receivers, how it names satellites and signals, and what it takes away.
#include "decoder_fixture.h"

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

namespace {

template <typename Case>
requires requires(const Case& c) {
    c.name;
}
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

using C = Constellation;
constexpr unsigned L1 = 1U << kBandL1;
constexpr unsigned L2 = 1U << kBandL2;
constexpr unsigned L5 = 1U << kBandL5;
constexpr int none = kNoAngle;

// A satellite as the view must hold it.
struct Sat {
    C system;
    int number;
    int elevation;
    int azimuth;
    unsigned bands;
    std::array<int, kBands> snr; // L1, L2, L5
    Used used;
};

std::string describe(const SkySatellite& s) {
    char text[96];
    std::snprintf(text, sizeof text, "%c%02d el %d az %d bands %u snr %d/%d/%d used %d",
                  kConstellationLetter[static_cast<int>(s.system)], s.number, s.elevation,
                  s.azimuth, s.bands, s.snr[0], s.snr[1], s.snr[2], static_cast<int>(s.used));
    return text;
}

std::string describe(const Sat& s) {
    SkySatellite sat{s.system,
                     static_cast<std::uint8_t>(s.number),
                     static_cast<std::int16_t>(s.elevation),
                     static_cast<std::int16_t>(s.azimuth),
                     static_cast<std::uint8_t>(s.bands),
                     {static_cast<std::uint8_t>(s.snr[0]), static_cast<std::uint8_t>(s.snr[1]),
                      static_cast<std::uint8_t>(s.snr[2])},
                     s.used};
    return describe(sat);
}

std::string describe_view() {
    std::string text;
    for (int i = 0; i < sky_view.count; ++i) {
        text += "  " + describe(sky_view.satellites[static_cast<std::size_t>(i)]) + "\n";
    }
    return text;
}

// The whole view, in order, against the expected satellites.
void expect_view(const std::vector<Sat>& expected) {
    ASSERT_EQ(sky_view.count, expected.size()) << describe_view();
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const SkySatellite& ours = sky_view.satellites[i];
        EXPECT_EQ(describe(ours), describe(expected[i])) << "place " << i;
    }
}

struct SkyCase {
    const char* name;
    bool gnss;
    std::vector<const char*> bodies; // decoded in order, each with its right checksum
    std::vector<Sat> view;           // the view afterwards
};

const Used unknown = Used::unknown;
const Used yes = Used::yes;
const Used no = Used::no;

// A u-blox F9P (NMEA 4.11) that tracks GPS on L1 C/A and L2 CL, lists the
// satellites it sees but does not track under signal ID 0, and sends one
// GSA per system with its system ID.
const char* const f9p_l1_1 = "$GPGSV,2,1,06,05,42,298,44,13,64,048,47,15,22,092,40,18,08,318,35,1";
const char* const f9p_l1_2 = "$GPGSV,2,2,06,20,31,252,43,29,51,173,46,1";
const char* const f9p_l2 = "$GPGSV,1,1,04,05,42,298,38,13,64,048,41,15,22,092,32,29,51,173,40,6";
const char* const f9p_seen = "$GPGSV,1,1,03,10,02,030,,18,09,318,,31,05,146,,0";

// A u-blox M8 (NMEA 4.0, no IDs): GPS and SBAS under GP, GLONASS under GL,
// one GNGSA for each, the GLONASS one by its numbers 65 to 96.
const char* const m8_gps_1 = "$GPGSV,2,1,06,03,21,174,29,07,46,259,26,09,67,312,39,16,47,064,35";
const char* const m8_gps_2 = "$GPGSV,2,2,06,23,68,103,28,46,31,150,";
const char* const m8_glonass = "$GLGSV,1,1,04,69,40,156,22,70,76,297,23,71,24,325,14,80,78,285,24";
const char* const m8_gsa_gps = "$GNGSA,A,3,23,09,16,07,03,,,,,,,,1.71,1.01,1.38";
const char* const m8_gsa_glonass = "$GNGSA,A,3,80,70,69,,,,,,,,,,1.71,1.01,1.38";
const char* const m8_gsa_glonass_none = "$GNGSA,A,3,,,,,,,,,,,,,1.71,1.01,1.38";
const char* const m8_gga =
    "$GNGGA,000941.00,4404.13387,N,12118.85628,W,1,08,1.01,1144.8,M,-21.4,M,,";

const SkyCase sky_cases[] = {
    // A Quectel L76K sends every GSV with signal ID 0, all signals: L1.
    {"L76kSignalIdZeroIsL1",
     true,
     {"$GPGSV,3,1,10,01,52,226,29,02,25,304,25,03,62,045,31,04,34,103,27,0",
      "$GPGSV,3,2,10,08,15,276,20,14,10,183,,17,45,038,33,19,09,092,,0",
      "$GPGSV,3,3,10,21,68,320,36,22,38,163,30,0"},
     {{C::gps, 1, 52, 226, L1, {29, 0, 0}, unknown},
      {C::gps, 2, 25, 304, L1, {25, 0, 0}, unknown},
      {C::gps, 3, 62, 45, L1, {31, 0, 0}, unknown},
      {C::gps, 4, 34, 103, L1, {27, 0, 0}, unknown},
      {C::gps, 8, 15, 276, L1, {20, 0, 0}, unknown},
      {C::gps, 14, 10, 183, L1, {0, 0, 0}, unknown},
      {C::gps, 17, 45, 38, L1, {33, 0, 0}, unknown},
      {C::gps, 19, 9, 92, L1, {0, 0, 0}, unknown},
      {C::gps, 21, 68, 320, L1, {36, 0, 0}, unknown},
      {C::gps, 22, 38, 163, L1, {30, 0, 0}, unknown}}},
    // The F9P: L1 and L2 side by side; the ID 0 series adds nobody and moves
    // G18, which is in view, to its new elevation.
    {"UbloxIdZeroAfterTheSignalsGivesAnglesOnly",
     true,
     {f9p_l1_1, f9p_l1_2, f9p_l2, f9p_seen},
     {{C::gps, 5, 42, 298, L1 | L2, {44, 38, 0}, unknown},
      {C::gps, 13, 64, 48, L1 | L2, {47, 41, 0}, unknown},
      {C::gps, 15, 22, 92, L1 | L2, {40, 32, 0}, unknown},
      {C::gps, 18, 9, 318, L1, {35, 0, 0}, unknown},
      {C::gps, 20, 31, 252, L1, {43, 0, 0}, unknown},
      {C::gps, 29, 51, 173, L1 | L2, {46, 40, 0}, unknown}}},
    // Next epoch G13 has lost L2 and keeps L1; then it sets.
    {"SeriesThatDropsABand",
     true,
     {f9p_l1_1, f9p_l1_2, f9p_l2,
      "$GPGSV,2,1,06,05,42,298,44,13,64,048,46,15,22,092,40,18,08,318,35,1", f9p_l1_2,
      "$GPGSV,1,1,03,05,42,298,38,15,22,092,32,29,51,173,40,6"},
     {{C::gps, 5, 42, 298, L1 | L2, {44, 38, 0}, unknown},
      {C::gps, 13, 64, 48, L1, {46, 0, 0}, unknown},
      {C::gps, 15, 22, 92, L1 | L2, {40, 32, 0}, unknown},
      {C::gps, 18, 8, 318, L1, {35, 0, 0}, unknown},
      {C::gps, 20, 31, 252, L1, {43, 0, 0}, unknown},
      {C::gps, 29, 51, 173, L1 | L2, {46, 40, 0}, unknown}}},
    {"SatelliteWithNoBandLeftLeaves",
     true,
     {f9p_l1_1, f9p_l1_2, f9p_l2, "$GPGSV,1,1,03,05,42,298,38,15,22,092,32,29,51,173,40,6",
      "$GPGSV,2,1,05,05,42,298,44,15,22,092,40,18,08,318,35,20,31,252,43,1",
      "$GPGSV,2,2,05,29,51,173,46,1"},
     {{C::gps, 5, 42, 298, L1 | L2, {44, 38, 0}, unknown},
      {C::gps, 15, 22, 92, L1 | L2, {40, 32, 0}, unknown},
      {C::gps, 18, 8, 318, L1, {35, 0, 0}, unknown},
      {C::gps, 20, 31, 252, L1, {43, 0, 0}, unknown},
      {C::gps, 29, 51, 173, L1 | L2, {46, 40, 0}, unknown}}},
    // The M8 without signal IDs: one series drops G16.
    {"SeriesThatDropsASatellite",
     false,
     {m8_gps_1, m8_gps_2, "$GPGSV,2,1,05,03,21,174,29,07,46,259,26,09,67,312,39,23,68,103,28",
      "$GPGSV,2,2,05,46,31,150,"},
     {{C::gps, 3, 21, 174, L1, {29, 0, 0}, unknown},
      {C::gps, 7, 46, 259, L1, {26, 0, 0}, unknown},
      {C::gps, 9, 67, 312, L1, {39, 0, 0}, unknown},
      {C::gps, 23, 68, 103, L1, {28, 0, 0}, unknown},
      {C::sbas, 33, 31, 150, L1, {0, 0, 0}, unknown}}},
    // G16 comes back the epoch after it left: in its place again, with what
    // it has now.
    {"SatelliteThatLeftComesBack",
     false,
     {m8_gps_1, m8_gps_2, "$GPGSV,2,1,05,03,21,174,29,07,46,259,26,09,67,312,39,23,68,103,28",
      "$GPGSV,2,2,05,46,31,150,",
      "$GPGSV,2,1,06,03,21,174,30,07,46,259,27,09,67,312,40,16,45,066,31",
      "$GPGSV,2,2,06,23,68,103,29,46,31,150,"},
     {{C::gps, 3, 21, 174, L1, {30, 0, 0}, unknown},
      {C::gps, 7, 46, 259, L1, {27, 0, 0}, unknown},
      {C::gps, 9, 67, 312, L1, {40, 0, 0}, unknown},
      {C::gps, 16, 45, 66, L1, {31, 0, 0}, unknown},
      {C::gps, 23, 68, 103, L1, {29, 0, 0}, unknown},
      {C::sbas, 33, 31, 150, L1, {0, 0, 0}, unknown}}},
    // A sentence lost to its checksum: the series that comes is not whole,
    // and G16, G23 and S33 of the lost sentence stay as they were, though
    // the last sentence did not list them.
    {"SeriesWithASentenceLostTakesNothingAway",
     false,
     {"$GPGSV,3,1,07,03,21,174,29,07,46,259,26,09,67,312,39,16,47,064,35",
      "$GPGSV,3,2,07,23,68,103,28,46,31,150,,27,12,109,21", "$GPGSV,3,3,07,30,12,249,17",
      "$GPGSV,3,1,07,03,21,174,30,07,46,259,27,09,67,312,40,16,47,064,36",
      "$GPGSV,3,3,07,30,12,249,18"},
     {{C::gps, 3, 21, 174, L1, {30, 0, 0}, unknown},
      {C::gps, 7, 46, 259, L1, {27, 0, 0}, unknown},
      {C::gps, 9, 67, 312, L1, {40, 0, 0}, unknown},
      {C::gps, 16, 47, 64, L1, {36, 0, 0}, unknown},
      {C::gps, 23, 68, 103, L1, {28, 0, 0}, unknown},
      {C::gps, 27, 12, 109, L1, {21, 0, 0}, unknown},
      {C::gps, 30, 12, 249, L1, {18, 0, 0}, unknown},
      {C::sbas, 33, 31, 150, L1, {0, 0, 0}, unknown}}},
    // A sentence whose total is not its series' is not the series' next
    // one: the series that comes is not whole, and G23, which it did not
    // list, stays.
    {"SeriesWhoseTotalChangesTakesNothingAway",
     false,
     {m8_gps_1, m8_gps_2, "$GPGSV,3,1,07,03,21,174,29,07,46,259,26,09,67,312,39,16,47,064,35",
      "$GPGSV,2,2,06,46,31,150,", "$GPGSV,3,3,07,30,12,249,17"},
     {{C::gps, 3, 21, 174, L1, {29, 0, 0}, unknown},
      {C::gps, 7, 46, 259, L1, {26, 0, 0}, unknown},
      {C::gps, 9, 67, 312, L1, {39, 0, 0}, unknown},
      {C::gps, 16, 47, 64, L1, {35, 0, 0}, unknown},
      {C::gps, 23, 68, 103, L1, {28, 0, 0}, unknown},
      {C::gps, 30, 12, 249, L1, {17, 0, 0}, unknown},
      {C::sbas, 33, 31, 150, L1, {0, 0, 0}, unknown}}},
    // The last sentence first, after another talker's series: G16 and G23
    // stay, though the series ends without them.
    {"SeriesOutOfOrderTakesNothingAway",
     true,
     {m8_gps_1, m8_gps_2, m8_glonass, "$GPGSV,2,2,05,46,31,150,",
      "$GPGSV,2,1,05,03,21,174,29,07,46,259,26,09,67,312,39,16,47,064,35", m8_glonass,
      "$GPGSV,2,2,05,46,31,150,", "$GPGSV,2,1,05,03,21,174,29,07,46,259,26,09,67,312,39,99,,,"},
     {{C::gps, 3, 21, 174, L1, {29, 0, 0}, unknown},
      {C::gps, 7, 46, 259, L1, {26, 0, 0}, unknown},
      {C::gps, 9, 67, 312, L1, {39, 0, 0}, unknown},
      {C::gps, 16, 47, 64, L1, {35, 0, 0}, unknown},
      {C::gps, 23, 68, 103, L1, {28, 0, 0}, unknown},
      {C::glonass, 5, 40, 156, L1, {22, 0, 0}, unknown},
      {C::glonass, 6, 76, 297, L1, {23, 0, 0}, unknown},
      {C::glonass, 7, 24, 325, L1, {14, 0, 0}, unknown},
      {C::glonass, 16, 78, 285, L1, {24, 0, 0}, unknown},
      {C::sbas, 33, 31, 150, L1, {0, 0, 0}, unknown}}},
    // Another talker's series in the middle breaks the series.
    {"AnotherSeriesInBetweenTakesNothingAway",
     true,
     {m8_gps_1, m8_gps_2, "$GPGSV,2,1,05,03,21,174,29,07,46,259,26,09,67,312,39,23,68,103,28",
      m8_glonass, "$GPGSV,2,2,05,46,31,150,"},
     {{C::gps, 3, 21, 174, L1, {29, 0, 0}, unknown},
      {C::gps, 7, 46, 259, L1, {26, 0, 0}, unknown},
      {C::gps, 9, 67, 312, L1, {39, 0, 0}, unknown},
      {C::gps, 16, 47, 64, L1, {35, 0, 0}, unknown},
      {C::gps, 23, 68, 103, L1, {28, 0, 0}, unknown},
      {C::glonass, 5, 40, 156, L1, {22, 0, 0}, unknown},
      {C::glonass, 6, 76, 297, L1, {23, 0, 0}, unknown},
      {C::glonass, 7, 24, 325, L1, {14, 0, 0}, unknown},
      {C::glonass, 16, 78, 285, L1, {24, 0, 0}, unknown},
      {C::sbas, 33, 31, 150, L1, {0, 0, 0}, unknown}}},
    // The M8's epoch with gnss: GLONASS in view, used flags from each GNGSA,
    // SBAS known (not used) with GPS's.
    {"GngsaWithoutSystemIdByItsNumbers",
     true,
     {m8_gga, m8_gsa_gps, m8_gsa_glonass, m8_gps_1, m8_gps_2, m8_glonass},
     {{C::gps, 3, 21, 174, L1, {29, 0, 0}, yes},
      {C::gps, 7, 46, 259, L1, {26, 0, 0}, yes},
      {C::gps, 9, 67, 312, L1, {39, 0, 0}, yes},
      {C::gps, 16, 47, 64, L1, {35, 0, 0}, yes},
      {C::gps, 23, 68, 103, L1, {28, 0, 0}, yes},
      {C::glonass, 5, 40, 156, L1, {22, 0, 0}, yes},
      {C::glonass, 6, 76, 297, L1, {23, 0, 0}, yes},
      {C::glonass, 7, 24, 325, L1, {14, 0, 0}, no},
      {C::glonass, 16, 78, 285, L1, {24, 0, 0}, yes},
      {C::sbas, 33, 31, 150, L1, {0, 0, 0}, no}}},
    // Next epoch the fix uses no GLONASS satellite: the GNGSA at GLONASS's
    // place is empty, and still speaks for GLONASS.
    {"EmptyGngsaAtItsPlaceSpeaksForItsSystem",
     true,
     {m8_gps_1, m8_gps_2, m8_glonass, m8_gga, m8_gsa_gps, m8_gsa_glonass, m8_gps_1, m8_gps_2,
      m8_glonass, m8_gga, m8_gsa_gps, m8_gsa_glonass_none},
     {{C::gps, 3, 21, 174, L1, {29, 0, 0}, yes},
      {C::gps, 7, 46, 259, L1, {26, 0, 0}, yes},
      {C::gps, 9, 67, 312, L1, {39, 0, 0}, yes},
      {C::gps, 16, 47, 64, L1, {35, 0, 0}, yes},
      {C::gps, 23, 68, 103, L1, {28, 0, 0}, yes},
      {C::glonass, 5, 40, 156, L1, {22, 0, 0}, no},
      {C::glonass, 6, 76, 297, L1, {23, 0, 0}, no},
      {C::glonass, 7, 24, 325, L1, {14, 0, 0}, no},
      {C::glonass, 16, 78, 285, L1, {24, 0, 0}, no},
      {C::sbas, 33, 31, 150, L1, {0, 0, 0}, no}}},
    // Without gnss the view is talker GP's: no GLONASS, no GNGSA.
    {"WithoutGnssTalkerGpAlone",
     false,
     {m8_gga, m8_gsa_gps, m8_gsa_glonass, m8_gps_1, m8_gps_2, m8_glonass},
     {{C::gps, 3, 21, 174, L1, {29, 0, 0}, unknown},
      {C::gps, 7, 46, 259, L1, {26, 0, 0}, unknown},
      {C::gps, 9, 67, 312, L1, {39, 0, 0}, unknown},
      {C::gps, 16, 47, 64, L1, {35, 0, 0}, unknown},
      {C::gps, 23, 68, 103, L1, {28, 0, 0}, unknown},
      {C::sbas, 33, 31, 150, L1, {0, 0, 0}, unknown}}},
    // The F9P's GNGSA with NMEA 4.11 system IDs: Galileo's 04 is E04, not
    // GPS's G04; QZSS sent no GSA and stays unknown.
    {"GngsaWithSystemIds",
     true,
     {"$GPGSV,1,1,03,04,12,045,30,05,42,298,44,13,64,048,47,1",
      "$GLGSV,1,1,03,67,33,120,38,68,58,200,41,82,10,330,,1",
      "$GAGSV,1,1,03,04,51,080,43,09,25,261,39,19,05,012,,7",
      "$GBGSV,1,1,02,11,40,101,42,12,18,290,37,1", "$GQGSV,1,1,01,02,65,170,44,1",
      "$GNGSA,A,3,05,13,,,,,,,,,,,1.21,0.66,1.01,1", "$GNGSA,A,3,67,68,,,,,,,,,,,1.21,0.66,1.01,2",
      "$GNGSA,A,3,04,09,,,,,,,,,,,1.21,0.66,1.01,3", "$GNGSA,A,3,12,,,,,,,,,,,,1.21,0.66,1.01,4"},
     {{C::gps, 4, 12, 45, L1, {30, 0, 0}, no},
      {C::gps, 5, 42, 298, L1, {44, 0, 0}, yes},
      {C::gps, 13, 64, 48, L1, {47, 0, 0}, yes},
      {C::glonass, 3, 33, 120, L1, {38, 0, 0}, yes},
      {C::glonass, 4, 58, 200, L1, {41, 0, 0}, yes},
      {C::glonass, 18, 10, 330, L1, {0, 0, 0}, no},
      {C::galileo, 4, 51, 80, L1, {43, 0, 0}, yes},
      {C::galileo, 9, 25, 261, L1, {39, 0, 0}, yes},
      {C::galileo, 19, 5, 12, L1, {0, 0, 0}, no},
      {C::beidou, 11, 40, 101, L1, {42, 0, 0}, no},
      {C::beidou, 12, 18, 290, L1, {37, 0, 0}, yes},
      {C::qzss, 2, 65, 170, L1, {44, 0, 0}, unknown}}},
    // A Telit SL869: QZSS under its own talker QZ, GPS under GP. The end of
    // the GPS series leaves J01 alone; the GLONASS-less GNGSA after the GPS
    // one speaks for nothing.
    {"SystemUnderItsOwnTalkerStaysWhenGpEnds",
     true,
     {"$QZGSV,1,1,01,193,34,332,35,,,,,,,,,,,,", "$GNGSA,A,3,10,17,,,,,,,,,,,3.7,2.0,3.1",
      "$GNGSA,A,3,,,,,,,,,,,,,3.7,2.0,3.1", "$GPGSV,1,1,02,10,31,083,35,17,07,105,18"},
     {{C::gps, 10, 31, 83, L1, {35, 0, 0}, yes},
      {C::gps, 17, 7, 105, L1, {18, 0, 0}, yes},
      {C::qzss, 1, 34, 332, L1, {35, 0, 0}, unknown}}},
    // Two signals of one band (L2 P(Y), 4, and L2C-L, 6): the end of a
    // series takes from the band only what its own signal listed last. The
    // L2C series leaves G13's L2, which L2 P(Y) listed; the next L2 P(Y)
    // series leaves G05's, which L2C listed after it.
    {"TwoSeriesOfOneBand",
     true,
     {"$GPGSV,1,1,02,05,42,298,44,13,64,048,47,1", "$GPGSV,1,1,02,05,42,298,30,13,64,048,33,4",
      "$GPGSV,1,1,01,05,42,298,38,6", "$GPGSV,1,1,01,13,64,048,35,4"},
     {{C::gps, 5, 42, 298, L1 | L2, {44, 38, 0}, unknown},
      {C::gps, 13, 64, 48, L1 | L2, {47, 35, 0}, unknown}}},
    // L5 of a dual-frequency receiver, beside L1.
    {"L5BesideL1",
     true,
     {"$GPGSV,1,1,02,01,52,226,41,03,62,045,44,1", "$GPGSV,1,1,01,03,62,045,47,8",
      "$GAGSV,1,1,01,21,40,300,42,7", "$GAGSV,1,1,01,21,40,300,45,1"},
     {{C::gps, 1, 52, 226, L1, {41, 0, 0}, unknown},
      {C::gps, 3, 62, 45, L1 | L5, {44, 0, 47}, unknown},
      {C::galileo, 21, 40, 300, L1 | L5, {42, 0, 45}, unknown}}},
    // Signals in no band (Galileo E6-BC, 5) change nothing.
    {"SignalOfNoBandChangesNothing",
     true,
     {"$GAGSV,1,1,01,21,40,300,42,7", "$GAGSV,1,1,02,21,41,301,40,26,20,100,35,5"},
     {{C::galileo, 21, 40, 300, L1, {42, 0, 0}, unknown}}},
    // Signal ID 0 stays L1 for a system that sent no other, when another
    // system has.
    {"SignalIdZeroIsPerSystem",
     true,
     {"$GPGSV,1,1,01,01,52,226,41,1", "$GBGSV,1,1,01,11,40,101,42,0"},
     {{C::gps, 1, 52, 226, L1, {41, 0, 0}, unknown},
      {C::beidou, 11, 40, 101, L1, {42, 0, 0}, unknown}}},
    // Angles: empty for a new satellite is none; an empty or impossible one
    // later keeps the one known. SNR: empty 0, above 99 is 99.
    {"AnglesAndSignals",
     false,
     {"$GPGSV,1,1,03,02,,,20,04,95,400,30,06,10,020,120",
      "$GPGSV,1,1,03,02,33,044,21,04,95,400,30,06,,,"},
     {{C::gps, 2, 33, 44, L1, {21, 0, 0}, unknown},
      {C::gps, 4, none, none, L1, {30, 0, 0}, unknown},
      {C::gps, 6, 10, 20, L1, {0, 0, 0}, unknown}}},
    // The bounds: an elevation of -90 to 90 (the zenith and the nadir are
    // angles), an azimuth of 0 to 359; one step past either is none.
    {"AnglesAtTheirBounds",
     false,
     {"$GPGSV,1,1,04,02,90,000,20,04,-90,359,30,06,91,360,25,08,-91,,10"},
     {{C::gps, 2, 90, 0, L1, {20, 0, 0}, unknown},
      {C::gps, 4, -90, 359, L1, {30, 0, 0}, unknown},
      {C::gps, 6, none, none, L1, {25, 0, 0}, unknown},
      {C::gps, 8, none, none, L1, {10, 0, 0}, unknown}}},
    // A GPGSA speaks for GPS and SBAS, which then show used or not, also
    // for satellites that come after it.
    {"GpgsaKnowsGpsAndSbas",
     false,
     {"$GPGSV,1,1,02,05,40,083,46,12,25,300,40", "$GPGSA,A,3,05,,,,,,,,,,,,1.8,1.0,1.5",
      "$GPGSV,1,1,04,05,40,083,46,12,25,300,40,46,31,150,33,48,38,197,"},
     {{C::gps, 5, 40, 83, L1, {46, 0, 0}, yes},
      {C::gps, 12, 25, 300, L1, {40, 0, 0}, no},
      {C::sbas, 33, 31, 150, L1, {33, 0, 0}, no},
      {C::sbas, 35, 38, 197, L1, {0, 0, 0}, no}}},
    // The latest GSA of the system replaces its set.
    {"LatestGsaReplaces",
     false,
     {"$GPGSV,1,1,02,05,40,083,46,12,25,300,40", "$GPGSA,A,3,05,,,,,,,,,,,,1.8,1.0,1.5",
      "$GPGSA,A,3,12,,,,,,,,,,,,1.8,1.0,1.5"},
     {{C::gps, 5, 40, 83, L1, {46, 0, 0}, no}, {C::gps, 12, 25, 300, L1, {40, 0, 0}, yes}}},
};

class SkyTest : public DecoderTest, public ::testing::WithParamInterface<SkyCase> {};

TEST_P(SkyTest, ViewAfterSentences) {
    const SkyCase& c = GetParam();
    nmea_settings.gnss = c.gnss;
    for (const char* body : c.bodies) {
        const NmeaResult result = decode_sentence(body);
        const bool gp = body[1] == 'G' && body[2] == 'P';
        EXPECT_EQ(result, gp || c.gnss ? NMEA_OK : NMEA_UNKNOWN) << body;
    }
    expect_view(c.view);
}

INSTANTIATE_TEST_SUITE_P(Receivers, SkyTest, ::testing::ValuesIn(sky_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The view's names for the IDs of each talker: (talker, ID) to the
// satellite, or to none.
struct NumberCase {
    const char* talker;
    int id;
    C system;
    int number; // 0: no satellite
};

const NumberCase number_cases[] = {
    {"GP", 1, C::gps, 1},
    {"GP", 32, C::gps, 32},
    {"GP", 33, C::sbas, 20},
    {"GP", 46, C::sbas, 33},
    {"GP", 64, C::sbas, 51},
    {"GP", 65, C::glonass, 1},
    {"GP", 96, C::glonass, 32},
    {"GP", 120, C::sbas, 20},
    {"GP", 123, C::sbas, 23},
    {"GP", 158, C::sbas, 58},
    {"GP", 193, C::qzss, 1},
    {"GP", 200, C::qzss, 8},
    {"GP", 201, C::beidou, 1},
    {"GP", 263, C::beidou, 63},
    {"GP", 301, C::galileo, 1},
    {"GP", 336, C::galileo, 36},
    {"GP", 401, C::beidou, 1},
    {"GP", 463, C::beidou, 63},
    {"GN", 21, C::gps, 21},
    {"GN", 87, C::glonass, 23},
    {"GN", 230, C::beidou, 30},
    {"GL", 65, C::glonass, 1},
    {"GL", 7, C::glonass, 7},
    {"GL", 40, C::sbas, 27},
    {"GA", 1, C::galileo, 1},
    {"GA", 36, C::galileo, 36},
    {"GA", 305, C::galileo, 5},
    {"GB", 1, C::beidou, 1},
    {"GB", 63, C::beidou, 63},
    {"GB", 205, C::beidou, 5},
    {"BD", 405, C::beidou, 5},
    {"GQ", 1, C::qzss, 1},
    {"GQ", 193, C::qzss, 1},
    {"GQ", 202, C::qzss, 10},
    {"QZ", 193, C::qzss, 1},
    {"GQ", 35, C::sbas, 22},
    {"GI", 1, C::navic, 1},
    {"GI", 14, C::navic, 14},
    // Outside every range.
    {"GP", 97, C::gps, 0},
    {"GP", 119, C::gps, 0},
    {"GP", 159, C::gps, 0},
    {"GP", 192, C::gps, 0},
    {"GP", 264, C::gps, 0},
    {"GP", 300, C::gps, 0},
    {"GP", 337, C::gps, 0},
    {"GP", 400, C::gps, 0},
    {"GP", 464, C::gps, 0},
    {"GP", 0, C::gps, 0},
    {"GL", 97, C::gps, 0},
    {"GA", 37, C::gps, 0},
    {"GA", 300, C::gps, 0},
    {"GB", 64, C::gps, 0},
    {"GQ", 11, C::gps, 0},
    {"GI", 15, C::gps, 0},
};

class NumberTest : public DecoderTest, public ::testing::WithParamInterface<NumberCase> {};

TEST_P(NumberTest, SatelliteOfTheId) {
    const NumberCase& c = GetParam();
    nmea_settings.gnss = true;
    const std::string body =
        "$" + std::string(c.talker) + "GSV,1,1,01," + std::to_string(c.id) + ",40,083,46";
    ASSERT_EQ(decode_sentence(body), NMEA_OK) << body;
    if (c.number == 0) {
        EXPECT_EQ(sky_view.count, 0) << describe_view();
        return;
    }
    ASSERT_EQ(sky_view.count, 1) << body;
    EXPECT_EQ(sky_view.satellites[0].system, c.system) << body;
    EXPECT_EQ(sky_view.satellites[0].number, c.number) << body;
}

INSTANTIATE_TEST_SUITE_P(Ranges, NumberTest, ::testing::ValuesIn(number_cases),
                         [](const auto& info) {
                             return std::string(info.param.talker) + std::to_string(info.param.id);
                         });

// NMEA 4.11 signal IDs to bands, per system's talker.
struct BandCase {
    const char* name;
    const char* talker;
    const char* id; // the satellite ID
    const char* signal;
    int band; // -1: no band, the sentence changes nothing
};

const BandCase band_cases[] = {
    {"GpsL1CA", "GP", "05", "1", kBandL1},
    {"GpsL1P", "GP", "05", "2", kBandL1},
    {"GpsL2P", "GP", "05", "4", kBandL2},
    {"GpsL2CM", "GP", "05", "5", kBandL2},
    {"GpsL2CL", "GP", "05", "6", kBandL2},
    {"GpsL5I", "GP", "05", "7", kBandL5},
    {"GpsL5Q", "GP", "05", "8", kBandL5},
    {"GpsReserved", "GP", "05", "9", -1},
    {"SbasL5", "GP", "46", "7", kBandL5},
    {"GlonassG1", "GL", "70", "1", kBandL1},
    {"GlonassG2", "GL", "70", "3", kBandL2},
    {"GlonassReserved", "GL", "70", "5", -1},
    {"GalileoE5a", "GA", "11", "1", kBandL5},
    {"GalileoE5b", "GA", "11", "2", kBandL2},
    {"GalileoAltBoc", "GA", "11", "3", -1},
    {"GalileoE6", "GA", "11", "5", -1},
    {"GalileoE1", "GA", "11", "7", kBandL1},
    {"BeidouB1I", "GB", "11", "1", kBandL1},
    {"BeidouB1C", "GB", "11", "3", kBandL1},
    {"BeidouB2a", "GB", "11", "5", kBandL5},
    {"BeidouB2b", "GB", "11", "6", kBandL2},
    {"BeidouB3", "GB", "11", "8", -1},
    {"BeidouB2I", "GB", "11", "B", kBandL2},
    {"BeidouB2ILower", "GB", "11", "b", kBandL2},
    {"QzssL1CA", "GQ", "02", "1", kBandL1},
    {"QzssL1S", "GQ", "02", "4", kBandL1},
    {"QzssL2", "GQ", "02", "5", kBandL2},
    {"QzssL5", "GQ", "02", "8", kBandL5},
    {"QzssL6", "GQ", "02", "9", -1},
    {"NavicL5", "GI", "03", "1", kBandL5},
    {"NavicS", "GI", "03", "2", -1},
    {"NavicL1", "GI", "03", "5", kBandL1},
    {"NoSignalIdIsL1", "GA", "11", "", kBandL1},
    // A signal ID is one hexadecimal digit: a longer last field is none.
    {"TwoCharactersIsNoSignalId", "GP", "05", "10", kBandL1},
    {"NotHexIsNone", "GP", "05", "X", -1},
    {"QzssUnderGp", "GP", "193", "5", kBandL2},
    {"GlonassUnderGn", "GN", "70", "3", kBandL2},
};

class BandTest : public DecoderTest, public ::testing::WithParamInterface<BandCase> {};

TEST_P(BandTest, BandOfTheSignal) {
    const BandCase& c = GetParam();
    nmea_settings.gnss = true;
    std::string body = "$" + std::string(c.talker) + "GSV,1,1,01," + c.id + ",40,083,46";
    if (*c.signal != '\0') {
        body += std::string(",") + c.signal;
    }
    ASSERT_EQ(decode_sentence(body), NMEA_OK) << body;
    if (c.band < 0) {
        EXPECT_EQ(sky_view.count, 0) << describe_view();
        return;
    }
    ASSERT_EQ(sky_view.count, 1) << body;
    EXPECT_EQ(sky_view.satellites[0].bands, 1U << c.band) << body;
    EXPECT_EQ(sky_view.satellites[0].snr[static_cast<std::size_t>(c.band)], 46) << body;
}

INSTANTIATE_TEST_SUITE_P(Signals, BandTest, ::testing::ValuesIn(band_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// More satellites than the view holds: the rest are left out, the view
// stays sorted and whole.
TEST_F(DecoderTest, FullViewLeavesTheRestOut) {
    nmea_settings.gnss = true;
    const struct {
        const char* talker;
        int first;
        int count;
    } systems[] = {{"GA", 1, 36}, {"GL", 65, 32}, {"GP", 1, 32}, {"GB", 1, 12}};
    int sent = 0;
    for (const auto& system : systems) {
        // One whole series of the system, four satellites a sentence.
        const int sentences = (system.count + 3) / 4;
        for (int n = 0; n < sentences; ++n) {
            std::string body = "$" + std::string(system.talker) + "GSV," +
                               std::to_string(sentences) + "," + std::to_string(n + 1) + "," +
                               std::to_string(system.count);
            for (int i = n * 4; i < n * 4 + 4 && i < system.count; ++i) {
                body += "," + std::to_string(system.first + i) + ",10,100,30";
                ++sent;
            }
            ASSERT_EQ(decode_sentence(body), NMEA_OK) << body;
        }
    }
    ASSERT_GT(sent, kSkyCapacity);
    ASSERT_EQ(sky_view.count, kSkyCapacity);
    for (int i = 1; i < kSkyCapacity; ++i) {
        const SkySatellite& a = sky_view.satellites[static_cast<std::size_t>(i - 1)];
        const SkySatellite& b = sky_view.satellites[static_cast<std::size_t>(i)];
        EXPECT_TRUE(a.system < b.system || (a.system == b.system && a.number < b.number)) << i;
    }
    // BeiDou came last and found the view full.
    EXPECT_EQ(sky_view.satellites[kSkyCapacity - 1].system, C::galileo);
    for (int i = 0; i < kSkyCapacity; ++i) {
        EXPECT_NE(sky_view.satellites[static_cast<std::size_t>(i)].system, C::beidou);
    }
}

// The view is filled from the fix state's own sentences; the GPS table of
// the fix state is not its source. A GPGSV of signal ID 0 after one of ID 1
// leaves both the table's and the view's L1 figures.
TEST_F(DecoderTest, IdZeroAfterIdOneLeavesTheFiguresOfBoth) {
    nmea_settings.gnss = true;
    ASSERT_EQ(decode_sentence("$GPGSV,1,1,01,05,40,083,46,1"), NMEA_OK);
    ASSERT_EQ(decode_sentence("$GPGSV,1,1,01,05,41,084,,0"), NMEA_OK);
    EXPECT_EQ(fix_state.sats[4], (SatelliteInfo{40, 83, 46}));
    expect_view({{C::gps, 5, 41, 84, L1, {46, 0, 0}, unknown}});
}

} // namespace
