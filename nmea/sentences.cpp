#include "nmea/sentences.h"

#include <algorithm>
#include <iterator>
#include <span>

#include "nmea/field_walk.h"

#include "monitor/monitor_state.h"
#include "nmea/conversions.h"
#include "nmea/fix_state.h"

namespace {

// Integer fields keep the low bits of what they read, as a narrower target
// of strtol's result would.
const char* integer8(const char* text, std::int8_t& target) {
    target = static_cast<std::int8_t>(read_integer(text));
    return text;
}

const char* integer32(const char* text, std::int32_t& target) {
    target = static_cast<std::int32_t>(read_integer(text));
    return text;
}

const char* decimal(const char* text, double& target) {
    target = read_decimal(text);
    return text;
}

const char* decimal(const char* text, float& target) {
    target = read_decimal_single(text);
    return text;
}

const char* character(const char* text, char& target) {
    target = convert_character(text);
    return text + (text[0] != '\0' ? 1 : 0);
}

// The keys can step the offset below zero; the screen wants 0..23. A lower
// value, possible only from the command line, takes several sentences.
void normalise_tz_offset() {
    if (monitor_state.tz_offset < 0) {
        monitor_state.tz_offset = static_cast<std::int8_t>(monitor_state.tz_offset + 24);
    }
}

// GLL and RMC may only take a fix away; raising it is GGA's.
const char* void_status(const char* text) {
    char status = convert_character(text);
    if (status >= 'a' && status <= 'z') {
        status = static_cast<char>(status - 'a' + 'A');
    }
    if (status == 'V') {
        fix_state.fix_quality = 0;
    }
    return text;
}

const char* scan_utc_time(const char* text) {
    scan_time_at(text, fix_state.utc_hour, fix_state.utc_minute, fix_state.utc_second,
                 fix_state.utc_fraction);
    return text;
}

const char* scan_latitude(const char* text) {
    scan_angle_at<2>(text, fix_state.lat_degrees, fix_state.lat_minutes,
                     fix_state.lat_minute_fraction, fix_state.lat_fraction_digits);
    return text;
}

const char* scan_rmc_date(const char* text) {
    // Without a century window: two digits are years of this one. A date
    // cut short leaves the year as it was, so the century is added only to a
    // year read just now, never twice to an old one.
    if (scan_date_at(text, fix_state.day, fix_state.month, fix_state.year) == 3) {
        fix_state.year =
            static_cast<std::int32_t>(static_cast<std::uint32_t>(fix_state.year) + 2000U);
    }
    return text;
}

const char* scan_longitude(const char* text) {
    scan_angle_at<3>(text, fix_state.lon_degrees, fix_state.lon_minutes,
                     fix_state.lon_minute_fraction, fix_state.lon_fraction_digits);
    return text;
}

// One of elevation, azimuth and SNR in a GSV group of the table: false when
// the line ended before the field; an empty field stores 0. Always inline:
// as a call (g++ 12 made it one) it cost the whole decode 7 % more.
[[gnu::always_inline]] inline bool group_field(const char*& text, std::int32_t& target) {
    if (!next_field(text)) {
        return false;
    }
    if (*text == ',') {
        target = 0;
    } else {
        text = integer32(text, target);
    }
    return true;
}

// The fields that GSA of either talker stores as they come. Lambdas, each of
// a type of its own, so that the walk takes them inline.
constexpr auto gsa_selection_mode = [](const char* text) {
    return character(text, fix_state.selection_mode);
};
constexpr auto gsa_fix_mode = [](const char* text) { return integer8(text, fix_state.fix_mode); };
constexpr auto gsa_pdop = [](const char* text) { return decimal(text, fix_state.pdop); };
constexpr auto gsa_hdop = [](const char* text) { return decimal(text, fix_state.hdop); };
constexpr auto gsa_vdop = [](const char* text) { return decimal(text, fix_state.vdop); };

// What a GNGSA sentence says about its satellites, read before the shared
// list of used satellites is touched.
struct GsaOfSystem {
    std::int8_t prn[12]; // fields 2 to 13, 0 where a field is empty
    bool gps;            // a PRN of 1 to 32 among them
    bool above_sbas;     // a PRN above 64 among them
    bool has_system_id;  // field 17 is there and not empty
    std::int64_t system_id;
};

// The fields of a GNGSA: the modes and the dilutions into the fix state, the
// PRNs and the system ID into `read`.
void walk_gngsa(const char* text, GsaOfSystem& read) {
    if (!walk_fields(text, gsa_selection_mode, gsa_fix_mode)) { // 0, 1
        return;
    }
    for (std::int8_t& prn : read.prn) { // 2 to 13
        if (!walk_field(text, [&read, &prn](const char* t) {
                const std::int64_t value = read_integer(t);
                prn = static_cast<std::int8_t>(value);
                read.gps = read.gps || (value >= 1 && value <= 32);
                read.above_sbas = read.above_sbas || value > 64;
                return t;
            })) {
            return;
        }
    }
    walk_fields(text, gsa_pdop, gsa_hdop, gsa_vdop, // 14, 15, 16
                [&read](const char* t) {            // 17, NMEA 4.10
                    // An empty last field is handed over at its '*'.
                    read.has_system_id = *t != '*' && *t != '\0';
                    read.system_id = read_integer(t);
                    return t;
                });
}

} // namespace

// clang-format off: one action a line, in the order of the field tables.

// $GPGGA,030726.000,3747.0877,S,17518.8936,E,1,08,1.1,60.6,M,23.7,M,,0000*7E
void sentence_gga(const char* line) {
    normalise_tz_offset();
    const char* text = line + 6;
    walk_fields(
        text,
        scan_utc_time,                                                        // 0
        scan_latitude,                                                        // 1
        [](const char* t) { return character(t, fix_state.lat_hemisphere); }, // 2
        scan_longitude,                                                       // 3
        [](const char* t) { return character(t, fix_state.lon_hemisphere); }, // 4
        [](const char* t) { return integer8(t, fix_state.fix_quality); },     // 5
        [](const char* t) { return integer8(t, fix_state.sats_used); },       // 6
        [](const char* t) { return decimal(t, fix_state.hdop); },             // 7
        [](const char* t) { return decimal(t, fix_state.altitude); },         // 8
        [](const char* t) { return character(t, fix_state.altitude_unit); },  // 9
        [](const char* t) { return decimal(t, fix_state.geoid_separation); }, // 10
        [](const char* t) { return character(t, fix_state.geoid_unit); });    // 11
    // 12 and later: age of differential data, station number
}

// $GPGLL,5504.4344,N,01025.5385,E,200008,A,D*46
void sentence_gll(const char* line) {
    normalise_tz_offset();
    const char* text = line + 6;
    walk_fields(
        text,
        scan_latitude,                                                        // 0
        [](const char* t) { return character(t, fix_state.lat_hemisphere); }, // 1
        scan_longitude,                                                       // 2
        [](const char* t) { return character(t, fix_state.lon_hemisphere); }, // 3
        scan_utc_time,                                                        // 4
        void_status);                                                         // 5
    // 6 and later: mode indicator
}

// $GPGSA,A,3,17,28,06,01,30,20,26,13,,,,,1.8,1.1,1.5*33
void sentence_gsa(const char* line) {
    // Only this sentence's PRNs count, even when it carries none.
    for (std::int8_t& prn : fix_state.used_prn) {
        prn = 0;
    }
    const char* text = line + 6;
    if (!walk_fields(text, gsa_selection_mode, gsa_fix_mode)) { // 0, 1
        return;
    }
    for (std::int8_t& prn : std::span(fix_state.used_prn).first(12)) { // 2 to 13
        if (!walk_field(text, [&prn](const char* t) { return integer8(t, prn); })) {
            return;
        }
    }
    walk_fields(text, gsa_pdop, gsa_hdop, gsa_vdop); // 14, 15, 16
}

// $GNGSA,A,3,23,09,16,07,26,03,27,22,,,,,1.71,1.01,1.38*1B (GPS)
// $GNGSA,A,3,80,70,73,79,69,71,,,,,,,1.71,1.01,1.38*1D (GLONASS)
// $GNGSA,A,3,80,70,73,79,69,71,,,,,,,1.71,1.01,1.38,2*03 (GLONASS, NMEA 4.10)
//
// A receiver that combines systems sends one GNGSA per system, all with the
// same modes and dilutions, which are stored from each. The used satellites
// are taken only from the one of GPS, and which one that is shows only after
// the PRN fields: by the system ID behind the dilutions, or without one by
// the PRNs themselves. So the PRNs go to a list of the sentence's own on the
// way, and the shared list is cleared and filled from it once the sentence
// has shown that it lists GPS satellites; any other GNGSA leaves the list as
// it was. That reads the text once, as the walk always does. Looking ahead
// for the system ID first would take a second pass over the line, and
// filling the shared list at once would need a copy to put back. A GPGSA
// always lists GPS satellites and keeps its own handler, which fills the
// shared list directly.
void sentence_gngsa(const char* line) {
    GsaOfSystem read{};
    walk_gngsa(line + 6, read);
    // Without a system ID: GPS satellites, with SBAS (33 to 64) beside them
    // or not, and none of the systems numbered above (GLONASS from 65 on,
    // and the higher numbers that receivers give the others).
    const bool lists_gps = read.has_system_id ? read.system_id == 1 : read.gps && !read.above_sbas;
    if (!lists_gps) {
        return;
    }
    for (std::int8_t& prn : fix_state.used_prn) {
        prn = 0;
    }
    std::copy(std::begin(read.prn), std::end(read.prn), std::begin(fix_state.used_prn));
}

// $GPRMC,030726.000,A,3747.0877,S,17518.8936,E,0.59,181.39,311214,,,A*78
void sentence_rmc(const char* line) {
    const char* text = line + 6;
    walk_fields(
        text,
        scan_utc_time,                                                        // 0
        void_status,                                                          // 1
        scan_latitude,                                                        // 2
        [](const char* t) { return character(t, fix_state.lat_hemisphere); }, // 3
        scan_longitude,                                                       // 4
        [](const char* t) { return character(t, fix_state.lon_hemisphere); }, // 5
        ignored,                                                              // 6 speed in knots
        ignored,                                                              // 7 course
        scan_rmc_date);                                                       // 8
    // 9 and later: magnetic variation, its direction, mode indicator
}

// $GPGSV,3,1,10,03,41,050,46,07,60,317,49,08,34,315,45,11,35,148,45*71
void sentence_gsv(const char* line) {
    const char* text = line + 6;
    if (!walk_fields(text,
                     ignored, // 0 sentences in the cycle
                     ignored, // 1 this sentence's number
                     [](const char* t) { return integer8(t, fix_state.sats_in_view); })) { // 2
        return;
    }
    // Groups of PRN, elevation, azimuth and SNR from field 3 on, without end:
    // a trailing signal identifier lands on a PRN place and is read as one,
    // with no data after it. A group whose PRN field is empty (the padding of
    // a cycle's last sentence) stores nothing, as a PRN outside the table
    // does. In a group of the table each of the three fields that the line
    // holds is stored, an empty one as 0: the receiver does not track that
    // satellite now, wherever the group stands in the sentence.
    for (;;) {
        if (!next_field(text)) { // 3, 7, 11, ...
            return;
        }
        fix_state.gsv_current_prn = 0;
        if (*text != ',') {
            text = integer8(text, fix_state.gsv_current_prn);
        }
        const int prn =
            fix_state.gsv_current_prn; // NOLINT(bugprone-signed-char-misuse): signed on purpose
        if (prn >= 1 && prn <= 32) {
            SatelliteInfo& sat = fix_state.sats[prn - 1];
            if (!group_field(text, sat.elevation) || // 4, 8, 12, ...
                !group_field(text, sat.azimuth) ||   // 5, 9, 13, ...
                !group_field(text, sat.snr)) {       // 6, 10, 14, ...
                return;
            }
        } else if (!next_field(text) || !next_field(text) || !next_field(text)) {
            return;
        }
    }
}

bool gsv_of_other_signal(const char* line) {
    int fields = 0;
    const char* last = line;
    for (const char* p = line + 6; *p != '\0'; ++p) {
        if (*p == ',') {
            ++fields;
            last = p + 1;
        }
    }
    // Fields 0 to 2, then groups of four; a signal identifier is one more.
    if (fields < 4 || (fields - 3) % 4 != 1 || *last == '*' || *last == '\0') {
        return false;
    }
    return read_integer(last) != 1;
}

// $GPVTG,221.16,T,,M,30.324,N,56.191,K,A*37
void sentence_vtg(const char* line) {
    const char* text = line + 6;
    walk_fields(
        text, [](const char* t) { return decimal(t, fix_state.course); },      // 0
        ignored,                                                               // 1 T
        ignored,                                                               // 2 magnetic course
        ignored,                                                               // 3 M
        ignored,                                                               // 4 speed in knots
        ignored,                                                               // 5 N
        [](const char* t) { return decimal(t, fix_state.speed); },             // 6
        [](const char* t) { return character(t, fix_state.speed_unit); },      // 7
        [](const char* t) { return character(t, fix_state.mode_indicator); }); // 8
    // 9 and later: ignored
}

// $GPZDA,193913.00,07,09,2018,00,00*63
void sentence_zda(const char* line) {
    const char* text = line + 6;
    walk_fields(
        text,
        scan_utc_time,                                               // 0
        [](const char* t) { return integer32(t, fix_state.day); },   // 1
        [](const char* t) { return integer32(t, fix_state.month); }, // 2
        [](const char* t) { return integer32(t, fix_state.year); }); // 3
    // 4 and later: local zone hours and minutes
}
// clang-format on
