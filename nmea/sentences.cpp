#include "nmea/sentences.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <span>

#include "nmea/field_walk.h"

#include "monitor/monitor_state.h"
#include "nmea/conversions.h"
#include "nmea/fix_state.h"
#include "nmea/nmea.h"
#include "nmea/position_report.h"
#include "nmea/sky_update.h"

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

// Degrees from a latitude's or longitude's scanned parts: the minutes'
// fraction, when it was read, scaled by its digit count. Beyond nine digits
// the fix state's fraction has lost some, and the field is read once more
// as one number (ddmm.mmmm...).
[[gnu::always_inline]] inline double position_degrees(int scanned, std::int32_t degrees,
                                                      std::int32_t minutes, std::int32_t fraction,
                                                      std::int32_t digits, const char* text) {
    if (scanned == 3 && digits > 9) {
        const double value = read_decimal(text);
        if (!std::isfinite(value)) { // "4807.0380123e999": the minutes without fraction
            return degrees + minutes / 60.0;
        }
        const double whole = std::trunc(value / 100);
        return whole + (value - whole * 100) / 60;
    }
    const double part = scanned == 3 ? fraction / exact_powers_of_ten[digits] : 0.0;
    return degrees + (minutes + part) / 60;
}

// The same for the usual form, a fraction of one to nine digits.
constexpr double usual_degrees(const UsualAngle& angle) {
    return angle.degrees +
           (angle.minutes + angle.fraction / exact_powers_of_ten[angle.digits]) / 60;
}

// What the position sentence being walked gives towards a position report,
// worked out by the actions from the integers their scans have just read:
// how far the time, latitude and longitude scans got, what they make, and
// whether the sentence said the fix is valid. Set afresh by each of GGA,
// GLL, RMC and GNS.
struct PositionParts {
    // What each sentence sets afresh (begin_parts), in one word.
    std::int8_t latitude;  // targets the latitude's scan stored: 2 or 3 make a position
    std::int8_t longitude; // the same for the longitude
    bool time;             // the time's scan stored hours, minutes and seconds
    bool altitude;         // the altitude field was read
    bool valid;
    double latitude_degrees; // when the latitude is made
    double longitude_degrees;
    double utc_seconds; // when the time is made
};
PositionParts parts;

void begin_parts() {
    parts.latitude = 0;
    parts.longitude = 0;
    parts.time = false;
    parts.altitude = false;
    parts.valid = false;
}

// The actions below are lambdas, each of a type of its own, so that the
// walk takes them inline: the plain functions of one signature would share
// one walk, which calls its action through a pointer.

// GLL and RMC may only take a fix away; raising it is GGA's.
constexpr auto void_status = [](const char* text) {
    char status = convert_character(text);
    if (status >= 'a' && status <= 'z') {
        status = static_cast<char>(status - 'a' + 'A');
    }
    if (status == 'V') {
        fix_state.fix_quality = 0;
    }
    parts.valid = status == 'A';
    return text;
};

constexpr auto scan_utc_time = [](const char* text) {
    scan_time_at(text, fix_state.utc_hour, fix_state.utc_minute, fix_state.utc_second,
                 fix_state.utc_fraction);
    return text;
};

// The time of a position sentence, also as seconds of the day: every form.
// Out of line, for what is not the usual form.
[[gnu::noinline]] const char* position_time(const char* text) {
    FixState& f = fix_state;
    std::int32_t digits = 0;
    const int scanned =
        scan_time_at(text, f.utc_hour, f.utc_minute, f.utc_second, f.utc_fraction, &digits);
    parts.time = scanned >= 3;
    if (parts.time) {
        const double fraction =
            scanned == 4 && digits <= 9 ? f.utc_fraction / exact_powers_of_ten[digits] : 0.0;
        parts.utc_seconds = f.utc_hour * 3600 + f.utc_minute * 60 + f.utc_second + fraction;
    }
    return text;
}

// The usual time inline, the same figures from the scan's own values.
constexpr auto scan_position_time = [](const char* text) {
    UsualTime t{};
    const char* const end = scan_usual_time(text, t);
    if (end == nullptr) {
        return position_time(text);
    }
    FixState& f = fix_state;
    f.utc_hour = t.hour;
    f.utc_minute = t.minute;
    f.utc_second = t.second;
    double fraction = 0.0;
    if (t.scanned == 4) {
        f.utc_fraction = t.fraction;
        fraction = t.fraction / exact_powers_of_ten[t.digits];
    }
    parts.time = true;
    parts.utc_seconds = t.hour * 3600 + t.minute * 60 + t.second + fraction;
    return end;
};

// A latitude's or longitude's scan and degrees, every form: out of line,
// for what is not the usual form.
template <int degree_width>
[[gnu::noinline]] const char* position_angle(const char* text, std::int32_t& degrees,
                                             std::int32_t& minutes, std::int32_t& fraction,
                                             std::int32_t& digits, std::int8_t& scanned_parts,
                                             double& degrees_part) {
    const char* const field = text;
    const int scanned = scan_angle_at<degree_width>(text, degrees, minutes, fraction, digits);
    scanned_parts = static_cast<std::int8_t>(scanned);
    degrees_part = position_degrees(scanned, degrees, minutes, fraction, digits, field);
    return text;
}

// A latitude or longitude: the usual form inline, the same figures from
// the scan's own values; any other through the full scan.
template <int degree_width>
[[gnu::always_inline]] inline const char*
scan_position_angle(const char* text, std::int32_t& degrees, std::int32_t& minutes,
                    std::int32_t& fraction, std::int32_t& digits, std::int8_t& scanned_parts,
                    double& degrees_part) {
    UsualAngle a{};
    const char* const end = scan_usual_angle<degree_width>(text, a);
    if (end == nullptr) {
        return position_angle<degree_width>(text, degrees, minutes, fraction, digits, scanned_parts,
                                            degrees_part);
    }
    degrees = a.degrees;
    minutes = a.minutes;
    fraction = a.fraction;
    digits = a.digits;
    scanned_parts = 3;
    degrees_part = usual_degrees(a);
    return end;
}

constexpr auto scan_latitude = [](const char* text) {
    FixState& f = fix_state;
    return scan_position_angle<2>(text, f.lat_degrees, f.lat_minutes, f.lat_minute_fraction,
                                  f.lat_fraction_digits, parts.latitude, parts.latitude_degrees);
};

constexpr auto scan_rmc_date = [](const char* text) {
    // Without a century window: two digits are years of this one. A date
    // cut short leaves the year as it was, so the century is added only to a
    // year read just now, never twice to an old one.
    if (scan_date_at(text, fix_state.day, fix_state.month, fix_state.year) == 3) {
        fix_state.year =
            static_cast<std::int32_t>(static_cast<std::uint32_t>(fix_state.year) + 2000U);
    }
    return text;
};

constexpr auto scan_longitude = [](const char* text) {
    FixState& f = fix_state;
    return scan_position_angle<3>(text, f.lon_degrees, f.lon_minutes, f.lon_minute_fraction,
                                  f.lon_fraction_digits, parts.longitude, parts.longitude_degrees);
};

// The report of a sentence that gave a latitude and a longitude. altitude:
// the unit its altitude is in, 'M' or 'F', 0 for none given.
[[gnu::always_inline]] inline void report_position(PositionSource source, char altitude_unit) {
    if (parts.latitude < 2 || parts.longitude < 2) {
        return;
    }
    const FixState& f = fix_state;
    PositionReport& report = position_report;
    report.latitude = f.lat_hemisphere == 'S' ? -parts.latitude_degrees : parts.latitude_degrees;
    report.longitude = f.lon_hemisphere == 'W' ? -parts.longitude_degrees : parts.longitude_degrees;
    report.time_known = parts.time;
    if (parts.time) {
        report.utc_seconds = parts.utc_seconds;
    }
    report.altitude_known = parts.altitude && (altitude_unit == 'M' || altitude_unit == 'F');
    if (report.altitude_known) {
        report.altitude = altitude_unit == 'F' ? f.altitude * 0.3048 : f.altitude;
    }
    report.fix_valid = parts.valid;
    report.source = source;
    ++report.reports;
}

// GGA's altitude unit as the report takes it: none given is metres.
char gga_altitude_unit() {
    return fix_state.altitude_unit == '\0' ? 'M' : fix_state.altitude_unit;
}

// GGA's fix quality, and whether it says the fix is valid.
constexpr auto gga_fix_quality = [](const char* text) {
    text = integer8(text, fix_state.fix_quality);
    parts.valid = fix_state.fix_quality > 0;
    return text;
};

constexpr auto gga_altitude = [](const char* text) {
    parts.altitude = true;
    return decimal(text, fix_state.altitude);
};

// GNS gives altitude and separation in metres, without unit fields.
constexpr auto gns_altitude = [](const char* text) {
    parts.altitude = true;
    fix_state.altitude_unit = 'M';
    return decimal(text, fix_state.altitude);
};

constexpr auto gns_separation = [](const char* text) {
    fix_state.geoid_unit = 'M';
    return decimal(text, fix_state.geoid_separation);
};

// A GNS mode field has one letter per system (GPS, GLONASS, Galileo,
// BeiDou, ...); the first that is not N (no fix) gives the fix quality as
// GGA numbers it. Any other letter, and a field of Ns alone or empty, is no
// fix. The action runs on an empty field too.
constexpr std::int8_t gns_quality(char mode) {
    switch (mode) {
    case 'A': // autonomous
        return 1;
    case 'D': // differential
        return 2;
    case 'P': // precise
        return 3;
    case 'R': // RTK, integer ambiguities
        return 4;
    case 'F': // RTK, float
        return 5;
    case 'E': // estimated, dead reckoning
        return 6;
    case 'M': // manual input
        return 7;
    case 'S': // simulator
        return 8;
    default:
        return 0;
    }
}

const char* gns_mode(const char* text) {
    while (*text == 'N') {
        ++text;
    }
    fix_state.fix_quality = gns_quality(*text);
    parts.valid = fix_state.fix_quality > 0;
    return text;
}

// One of elevation, azimuth and SNR in a GSV group: false when the line
// ended before the field. An empty field is kFieldEmpty in value and stores
// 0 in fix_target, the table's slot (a scratch one for a satellite outside
// the table); an empty last field, handed over at its '*', reads 0. Always
// inline: as a call (g++ 12 made one of the table's field) it cost the whole
// decode 7 % more.
[[gnu::always_inline]] inline bool group_field(const char*& text, std::int32_t& fix_target,
                                               std::int32_t& value) {
    if (!next_field(text)) {
        return false;
    }
    // A digit first: the usual field is a number, and an empty one is
    // looked for only behind it. The empty last field at its '*' reads 0
    // as the general reading would, without it.
    const char first = *text;
    if (nmea_is_digit(first) || (first != ',' && first != '*')) {
        value = static_cast<std::int32_t>(read_integer(text));
        fix_target = value;
    } else if (first == ',') {
        value = kFieldEmpty;
        fix_target = 0;
    } else {
        value = 0;
        fix_target = 0;
    }
    return true;
}

// A small count (fields 0 and 1 of GSV): one digit, as receivers send it,
// or whatever the integer conversion reads.
const char* gsv_count(const char* text, std::int32_t& count) {
    const unsigned digit = digit_value(text[0]);
    if (digit < 10 && !nmea_is_digit(text[1])) {
        count = static_cast<std::int32_t>(digit);
        return text + 1;
    }
    count = static_cast<std::int32_t>(read_integer(text));
    return text;
}

// The groups of a GSV from field 3 on, for walk_gsv. l1: the sentence
// has no signal ID.
// Where the groups of a satellite outside the fix state's table are read
// to, and of every satellite without store_fix: nobody reads it. Not on the
// stack, so that no handler needs a stack guard for it.
SatelliteInfo discarded;

template <bool store_fix, bool l1>
void walk_gsv_groups(const char* text, SkyGsvWalk sky) {
    while (next_field(text)) { // 3, 7, 11, ...
        const bool has_id = *text != ',';
        const std::int64_t id = has_id ? read_integer(text) : 0;
        const auto low_bits = static_cast<std::int8_t>(id);
        if constexpr (store_fix) {
            fix_state.gsv_current_prn = low_bits;
        }
        // The usual ID, a GPS satellite's 1 to 32, is its own slot in the
        // table and, under GP and GN, its own key in the view; any other
        // goes by its low bits and by the view's numbering.
        const auto id32 = static_cast<std::int32_t>(id);
        SatelliteInfo* fix_slot = &discarded;
        unsigned key = 0;
        const std::size_t gps_slot = static_cast<std::uint32_t>(id32) - 1U;
        if (gps_slot < 32) {
            if constexpr (store_fix) {
                fix_slot = &fix_state.sats[gps_slot];
            }
            key = sky.numbering == Numbering::customary ? static_cast<unsigned>(id32)
                                                        : sky_key(sky.numbering, id32);
        } else {
            // NOLINTNEXTLINE(bugprone-signed-char-misuse): the low bits, signed on purpose
            const unsigned slot = static_cast<unsigned>(low_bits) - 1U;
            if (store_fix && slot < 32) {
                fix_slot = &fix_state.sats[slot];
            }
            key = sky_key(sky.numbering, id32);
        }
        SatelliteInfo& fix = *fix_slot;
        std::int32_t elevation = kFieldEmpty;
        std::int32_t azimuth = kFieldEmpty;
        std::int32_t snr = kFieldEmpty;
        if (!group_field(text, fix.elevation, elevation)) { // 4, 8, 12, ...
            return; // the line's last field, at the place of an ID: a signal ID
        }
        const bool whole = group_field(text, fix.azimuth, azimuth) && // 5, 9, 13, ...
                           group_field(text, fix.snr, snr);           // 6, 10, 14, ...
        // An empty ID is 0, no satellite's.
        sky_gsv_group<l1>(sky, key, elevation, azimuth, snr);
        if (!whole) {
            return;
        }
    }
}

// The fields of a GSV into the sky view, and with store_fix into the fix
// state's GPS table, by its rules: fields 0 and 1 stored nowhere, field 2
// into sats_in_view, then groups of ID, elevation, azimuth and SNR from
// field 3 on without end, a trailing signal ID landing on an ID's place and
// read as one, with no data after it. A group whose ID field is empty (the
// padding of a cycle's last sentence) stores nothing, as an ID outside the
// table does. In a group of the table each of the three fields that the
// line holds is stored, an empty one as 0: the receiver does not track that
// satellite now, wherever the group stands in the sentence. The view gets
// every group with an ID but the trailing signal ID, which the handler has
// read already.
template <bool store_fix>
void walk_gsv(const char* line, SkyTalker talker, std::uint8_t signal) {
    const char* text = line + 6;
    std::int32_t total = kFieldEmpty;
    std::int32_t number = kFieldEmpty;
    const bool groups = walk_fields(
        text, [&total](const char* t) { return gsv_count(t, total); }, // 0 sentences in the series
        [&number](const char* t) { return gsv_count(t, number); },     // 1 this sentence's number
        [](const char* t) {                                            // 2 satellites in view
            if constexpr (store_fix) {
                return integer8(t, fix_state.sats_in_view);
            }
            return t;
        });
    const SkyGsvWalk sky = sky_gsv_begin(talker, total, number, signal);
    if (groups) {
        if (signal == kNoSignalId) {
            walk_gsv_groups<store_fix, true>(text, sky);
        } else {
            walk_gsv_groups<store_fix, false>(text, sky);
        }
    }
    sky_gsv_end(sky, number);
}

// The signal identifier (NMEA 4.10) of a GSV line: one hexadecimal digit,
// the last field, at the place of a group's ID. Most lines end in a longer
// field or an empty one and have none; only a last field of one character
// needs the fields counted.
std::uint8_t gsv_signal(const char* line, int length) {
    const int end = length >= 3 && line[length - 3] == '*' ? length - 3 : length;
    if (end < 8 || line[end - 2] != ',') {
        return kNoSignalId;
    }
    return gsv_signal_id(line);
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

// What a GSA of another talker than GP says about its satellites, read
// before the fix state's list of used satellites is touched.
struct GsaOfSystem {
    std::int8_t prn[12]; // fields 2 to 13, 0 where a field is empty
    bool gps;            // a PRN of 1 to 32 among them
    bool above_sbas;     // a PRN above 64 among them
    GsaSentence sky;     // the same fields as the view reads them, and the system ID
};

// Field 17 of a GSA (NMEA 4.10), its system ID. An empty last field is
// handed over at its '*'.
const char* gsa_system_id(const char* text, GsaSentence& sky) {
    sky.has_system_id = *text != '*' && *text != '\0';
    sky.system_id = read_integer(text);
    return text;
}

// The fields of a GSA of another talker than GP: with store_fix the modes
// and the dilutions into the fix state; the PRNs and the system ID into
// `read`.
template <bool store_fix>
void walk_gsa_of_system(const char* text, GsaOfSystem& read) {
    bool modes = false;
    if constexpr (store_fix) {
        modes = walk_fields(text, gsa_selection_mode, gsa_fix_mode); // 0, 1
    } else {
        modes = walk_fields(text, ignored, ignored);
    }
    if (!modes) {
        return;
    }
    for (int slot = 0; slot < 12; ++slot) { // 2 to 13
        if (!walk_field(text, [&read, slot](const char* t) {
                const std::int64_t value = read_integer(t);
                read.prn[slot] = static_cast<std::int8_t>(value);
                gsa_id(read.sky, slot, static_cast<std::int32_t>(value));
                read.gps = read.gps || (value >= 1 && value <= 32);
                read.above_sbas = read.above_sbas || value > 64;
                return t;
            })) {
            return;
        }
    }
    const auto system_id = [&read](const char* t) { return gsa_system_id(t, read.sky); };
    if constexpr (store_fix) {
        walk_fields(text, gsa_pdop, gsa_hdop, gsa_vdop, system_id); // 14, 15, 16, 17
    } else {
        walk_fields(text, ignored, ignored, ignored, system_id);
    }
}

} // namespace

// One action a line, in the order of the field tables.
// clang-format off

// $GPGGA,030726.000,3747.0877,S,17518.8936,E,1,08,1.1,60.6,M,23.7,M,,0000*7E
NmeaResult sentence_gga(const char* line) {
    normalise_tz_offset();
    begin_parts();
    const char* text = line + 6;
    walk_fields(
        text,
        scan_position_time,                                                        // 0
        scan_latitude,                                                        // 1
        [](const char* t) { return character(t, fix_state.lat_hemisphere); }, // 2
        scan_longitude,                                                       // 3
        [](const char* t) { return character(t, fix_state.lon_hemisphere); }, // 4
        gga_fix_quality,                                                      // 5
        [](const char* t) { return integer8(t, fix_state.sats_used); },       // 6
        [](const char* t) { return decimal(t, fix_state.hdop); },             // 7
        gga_altitude,                                                         // 8
        [](const char* t) { return character(t, fix_state.altitude_unit); },  // 9
        [](const char* t) { return decimal(t, fix_state.geoid_separation); }, // 10
        [](const char* t) { return character(t, fix_state.geoid_unit); });    // 11
    // 12 and later: age of differential data, station number
    report_position(PositionSource::gga, gga_altitude_unit());
    return NMEA_OK;
}

// $GPGLL,5504.4344,N,01025.5385,E,200008,A,D*46
NmeaResult sentence_gll(const char* line) {
    normalise_tz_offset();
    begin_parts();
    const char* text = line + 6;
    walk_fields(
        text,
        scan_latitude,                                                        // 0
        [](const char* t) { return character(t, fix_state.lat_hemisphere); }, // 1
        scan_longitude,                                                       // 2
        [](const char* t) { return character(t, fix_state.lon_hemisphere); }, // 3
        scan_position_time,                                                        // 4
        void_status);                                                         // 5
    // 6 and later: mode indicator
    report_position(PositionSource::gll, 0);
    return NMEA_OK;
}

// $GPGSA,A,3,17,28,06,01,30,20,26,13,,,,,1.8,1.1,1.5*33
// $GPGSA,A,3,17,28,06,01,30,20,26,13,,,,,1.8,1.1,1.5,1*2E (NMEA 4.10)
NmeaResult sentence_gsa(const char* line) {
    // Only this sentence's PRNs count, even when it carries none.
    for (std::int8_t& prn : fix_state.used_prn) {
        prn = 0;
    }
    GsaSentence sky{};
    const char* text = line + 6;
    if (walk_fields(text, gsa_selection_mode, gsa_fix_mode)) { // 0, 1
        bool whole = true;
        for (int slot = 0; whole && slot < 12; ++slot) { // 2 to 13
            whole = walk_field(text, [&sky, slot](const char* t) {
                const std::int64_t value = read_integer(t);
                fix_state.used_prn[slot] = static_cast<std::int8_t>(value);
                gsa_id(sky, slot, static_cast<std::int32_t>(value));
                return t;
            });
        }
        if (whole) {
            walk_fields(text, gsa_pdop, gsa_hdop, gsa_vdop,                       // 14, 15, 16
                        [&sky](const char* t) { return gsa_system_id(t, sky); }); // 17
        }
    }
    sky_gsa(SkyTalker::gp, sky);
    return NMEA_OK;
}

// $GNGSA,A,3,23,09,16,07,26,03,27,22,,,,,1.71,1.01,1.38*1B (GPS)
// $GNGSA,A,3,80,70,73,79,69,71,,,,,,,1.71,1.01,1.38*1D (GLONASS)
// $GNGSA,A,3,80,70,73,79,69,71,,,,,,,1.71,1.01,1.38,2*03 (GLONASS, NMEA 4.10)
//
// A receiver that combines systems sends one GNGSA per system, all with the
// same modes and dilutions, which are stored from each. The used satellites
// of the fix state are taken only from the one of GPS, and which one that is
// shows only after the PRN fields: by the system ID behind the dilutions, or
// without one by the PRNs themselves. So the PRNs go to a list of the
// sentence's own on the way, and the shared list is cleared and filled from
// it once the sentence has shown that it lists GPS satellites; any other
// GNGSA leaves the list as it was. That reads the text once, as the walk
// always does. Looking ahead for the system ID first would take a second
// pass over the line, and filling the shared list at once would need a copy
// to put back. A GPGSA always lists GPS satellites and keeps its own
// handler, which fills the shared list directly.
NmeaResult sentence_gngsa(const char* line) {
    GsaOfSystem read{};
    walk_gsa_of_system<true>(line + 6, read);
    sky_gsa(SkyTalker::gn, read.sky);
    // Without a system ID: GPS satellites, with SBAS (33 to 64) beside them
    // or not, and none of the systems numbered above (GLONASS from 65 on,
    // and the higher numbers that receivers give the others).
    const bool lists_gps =
        read.sky.has_system_id ? read.sky.system_id == 1 : read.gps && !read.above_sbas;
    if (!lists_gps) {
        return NMEA_OK;
    }
    for (std::int8_t& prn : fix_state.used_prn) {
        prn = 0;
    }
    std::copy(std::begin(read.prn), std::end(read.prn), std::begin(fix_state.used_prn));
    return NMEA_OK;
}

// $GLGSA,A,3,80,70,73,79,69,71,,,,,,,1.71,1.01,1.38*1F
NmeaResult sentence_sky_gsa(const char* line, SkyTalker talker) {
    GsaOfSystem read{};
    walk_gsa_of_system<false>(line + 6, read);
    sky_gsa(talker, read.sky);
    return NMEA_OK;
}

// $GPRMC,030726.000,A,3747.0877,S,17518.8936,E,0.59,181.39,311214,,,A*78
NmeaResult sentence_rmc(const char* line) {
    begin_parts();
    const char* text = line + 6;
    walk_fields(
        text,
        scan_position_time,                                                        // 0
        void_status,                                                          // 1
        scan_latitude,                                                        // 2
        [](const char* t) { return character(t, fix_state.lat_hemisphere); }, // 3
        scan_longitude,                                                       // 4
        [](const char* t) { return character(t, fix_state.lon_hemisphere); }, // 5
        ignored,                                                              // 6 speed in knots
        ignored,                                                              // 7 course
        scan_rmc_date);                                                       // 8
    // 9 and later: magnetic variation, its direction, mode indicator
    report_position(PositionSource::rmc, 0);
    return NMEA_OK;
}

// $GNGNS,112256.000,4055.04813,N,01416.54500,E,AAN,16,0.7,112.8,46.4,,,V*5F
//
// Decoded as GGA is, with the fix quality from the mode field.
NmeaResult sentence_gns(const char* line) {
    normalise_tz_offset();
    begin_parts();
    const char* text = line + 6;
    const bool position = walk_fields(
        text,
        scan_position_time,                                                         // 0
        scan_latitude,                                                         // 1
        [](const char* t) { return character(t, fix_state.lat_hemisphere); },  // 2
        scan_longitude,                                                        // 3
        [](const char* t) { return character(t, fix_state.lon_hemisphere); }); // 4
    if (position && next_field(text)) {
        text = gns_mode(text);                                                 // 5, even empty
        walk_fields(
            text,
            [](const char* t) { return integer8(t, fix_state.sats_used); },    // 6
            [](const char* t) { return decimal(t, fix_state.hdop); },          // 7
            gns_altitude,                                                      // 8
            gns_separation);                                                   // 9
        // 10 and later: age of differential data, station number, status
    }
    report_position(PositionSource::gns, 'M');
    return NMEA_OK;
}

// $GPGSV,3,1,10,03,41,050,46,07,60,317,49,08,34,315,45,11,35,148,45*71
//
// The fix state's GPS table takes it as ever, and with the setting gnss
// only when it is GPS L1 C/A: without a signal ID or with signal ID 1, or
// with signal ID 0 ("all signals") while no GPGSV of signal ID 1 has come.
NmeaResult sentence_gsv(const char* line, int length) {
    const std::uint8_t signal = gsv_signal(line, length);
    bool takes = true;
    if (nmea_settings.gnss) {
        nmea_history.gps_l1_gsv = nmea_history.gps_l1_gsv || signal == 1;
        takes = signal == kNoSignalId || signal == 1 || (signal == 0 && !nmea_history.gps_l1_gsv);
    }
    if (takes) {
        walk_gsv<true>(line, SkyTalker::gp, signal);
    } else {
        walk_gsv<false>(line, SkyTalker::gp, signal);
    }
    return NMEA_OK;
}

// $GAGSV,2,1,07,02,45,065,38,07,63,283,42,08,16,313,30,13,28,156,35,7*70
NmeaResult sentence_sky_gsv(const char* line, int length, SkyTalker talker) {
    walk_gsv<false>(line, talker, gsv_signal(line, length));
    return NMEA_OK;
}

std::uint8_t gsv_signal_id(const char* line) {
    int fields = 0;
    const char* last = line;
    for (const char* p = line + 6; *p != '\0'; ++p) {
        if (*p == ',') {
            ++fields;
            last = p + 1;
        }
    }
    // Fields 0 to 2, then groups of four; a signal identifier is one more.
    if (fields < 4 || (fields - 3) % 4 != 1) {
        return kNoSignalId;
    }
    return read_signal_id(last);
}

// $GPVTG,221.16,T,,M,30.324,N,56.191,K,A*37
NmeaResult sentence_vtg(const char* line) {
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
    return NMEA_OK;
}

// $GPZDA,193913.00,07,09,2018,00,00*63
NmeaResult sentence_zda(const char* line) {
    const char* text = line + 6;
    walk_fields(
        text,
        scan_utc_time,                                               // 0
        [](const char* t) { return integer32(t, fix_state.day); },   // 1
        [](const char* t) { return integer32(t, fix_state.month); }, // 2
        [](const char* t) { return integer32(t, fix_state.year); }); // 3
    // 4 and later: local zone hours and minutes
    return NMEA_OK;
}
// clang-format on
