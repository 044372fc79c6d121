#include "nmea/sentences.h"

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
    if (!walk_fields(
            text, [](const char* t) { return character(t, fix_state.selection_mode); }, // 0
            [](const char* t) { return integer8(t, fix_state.fix_mode); })) {           // 1
        return;
    }
    for (std::int8_t& prn : std::span(fix_state.used_prn).first(12)) { // 2 to 13
        if (!walk_field(text, [&prn](const char* t) { return integer8(t, prn); })) {
            return;
        }
    }
    walk_fields(
        text, [](const char* t) { return decimal(t, fix_state.pdop); }, // 14
        [](const char* t) { return decimal(t, fix_state.hdop); },       // 15
        [](const char* t) { return decimal(t, fix_state.vdop); });      // 16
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
