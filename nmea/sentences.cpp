#include "nmea/sentences.h"

#include "monitor/monitor_state.h"
#include "nmea/conversions.h"
#include "nmea/fix_state.h"

namespace {

// Integer fields keep the low bits of what they read, as a narrower target
// of strtol's result would.
std::int8_t integer8(const char* text) {
    return static_cast<std::int8_t>(convert_integer(text));
}

std::int32_t integer32(const char* text) {
    return static_cast<std::int32_t>(convert_integer(text));
}

// The keys can step the offset below zero; the screen wants 0..23. A lower
// value, possible only from the command line, takes several sentences.
void normalise_tz_offset() {
    if (monitor_state.tz_offset < 0) {
        monitor_state.tz_offset = static_cast<std::int8_t>(monitor_state.tz_offset + 24);
    }
}

// GLL and RMC may only take a fix away; raising it is GGA's.
void void_status(const char* text) {
    char status = convert_character(text);
    if (status >= 'a' && status <= 'z') {
        status = static_cast<char>(status - 'a' + 'A');
    }
    if (status == 'V') {
        fix_state.fix_quality = 0;
    }
}

void scan_utc_time(const char* text) {
    scan_time(text, fix_state.utc_hour, fix_state.utc_minute, fix_state.utc_second,
              fix_state.utc_fraction);
}

void scan_latitude(const char* text) {
    scan_angle(text, 2, fix_state.lat_degrees, fix_state.lat_minutes, fix_state.lat_minute_fraction,
               fix_state.lat_fraction_digits);
}

void scan_longitude(const char* text) {
    scan_angle(text, 3, fix_state.lon_degrees, fix_state.lon_minutes, fix_state.lon_minute_fraction,
               fix_state.lon_fraction_digits);
}

} // namespace

// $GPGGA,030726.000,3747.0877,S,17518.8936,E,1,08,1.1,60.6,M,23.7,M,,0000*7E
void sentence_gga(const LineFields& line) {
    normalise_tz_offset();
    field_walk(line, [](int field, const char* text) {
        switch (field) {
        case 0:
            scan_utc_time(text);
            break;
        case 1:
            scan_latitude(text);
            break;
        case 2:
            fix_state.lat_hemisphere = convert_character(text);
            break;
        case 3:
            scan_longitude(text);
            break;
        case 4:
            fix_state.lon_hemisphere = convert_character(text);
            break;
        case 5:
            fix_state.fix_quality = integer8(text);
            break;
        case 6:
            fix_state.sats_used = integer8(text);
            break;
        case 7:
            fix_state.hdop = convert_decimal_single(text);
            break;
        case 8:
            fix_state.altitude = convert_decimal(text);
            break;
        case 9:
            fix_state.altitude_unit = convert_character(text);
            break;
        case 10:
            fix_state.geoid_separation = convert_decimal(text);
            break;
        case 11:
            fix_state.geoid_unit = convert_character(text);
            break;
        default:
            break; // age of differential data, station number
        }
    });
}

// $GPGLL,5504.4344,N,01025.5385,E,200008,A,D*46
void sentence_gll(const LineFields& line) {
    normalise_tz_offset();
    field_walk(line, [](int field, const char* text) {
        switch (field) {
        case 0:
            scan_latitude(text);
            break;
        case 1:
            fix_state.lat_hemisphere = convert_character(text);
            break;
        case 2:
            scan_longitude(text);
            break;
        case 3:
            fix_state.lon_hemisphere = convert_character(text);
            break;
        case 4:
            scan_utc_time(text);
            break;
        case 5:
            void_status(text);
            break;
        default:
            break; // mode indicator
        }
    });
}

// $GPGSA,A,3,17,28,06,01,30,20,26,13,,,,,1.8,1.1,1.5*33
void sentence_gsa(const LineFields& line) {
    // Only this sentence's PRNs count, even when it carries none.
    for (std::int8_t& prn : fix_state.used_prn) {
        prn = 0;
    }
    field_walk(line, [](int field, const char* text) {
        switch (field) {
        case 0:
            fix_state.selection_mode = convert_character(text);
            break;
        case 1:
            fix_state.fix_mode = integer8(text);
            break;
        case 2:
        case 3:
        case 4:
        case 5:
        case 6:
        case 7:
        case 8:
        case 9:
        case 10:
        case 11:
        case 12:
        case 13:
            fix_state.used_prn[field - 2] = integer8(text);
            break;
        case 14:
            fix_state.pdop = convert_decimal_single(text);
            break;
        case 15:
            fix_state.hdop = convert_decimal_single(text);
            break;
        case 16:
            fix_state.vdop = convert_decimal_single(text);
            break;
        default:
            break;
        }
    });
}

// $GPRMC,030726.000,A,3747.0877,S,17518.8936,E,0.59,181.39,311214,,,A*78
void sentence_rmc(const LineFields& line) {
    field_walk(line, [](int field, const char* text) {
        switch (field) {
        case 0:
            scan_utc_time(text);
            break;
        case 1:
            void_status(text);
            break;
        case 2:
            scan_latitude(text);
            break;
        case 3:
            fix_state.lat_hemisphere = convert_character(text);
            break;
        case 4:
            scan_longitude(text);
            break;
        case 5:
            fix_state.lon_hemisphere = convert_character(text);
            break;
        case 8:
            // Without a century window: two digits are years of this one.
            // A date cut short leaves the year as it was, so the century is
            // added only to a year read just now, never twice to an old one.
            if (scan_date(text, fix_state.day, fix_state.month, fix_state.year) == 3) {
                fix_state.year =
                    static_cast<std::int32_t>(static_cast<std::uint32_t>(fix_state.year) + 2000U);
            }
            break;
        default:
            break; // speed, course, magnetic variation, mode indicator
        }
    });
}

// $GPGSV,3,1,10,03,41,050,46,07,60,317,49,08,34,315,45,11,35,148,45*71
void sentence_gsv(const LineFields& line) {
    field_walk(line, [](int field, const char* text) {
        if (field < 3) {
            if (field == 2) {
                fix_state.sats_in_view = integer8(text);
            }
            return; // fields 0 and 1: sentence count and number
        }
        // Groups of PRN, elevation, azimuth and SNR run on without end; a
        // trailing signal identifier lands on a PRN place and is read as one.
        if ((field & 3) == 3) {
            fix_state.gsv_current_prn = integer8(text);
            return;
        }
        const int prn = fix_state.gsv_current_prn;
        if (prn < 1 || prn > 32) {
            return; // beyond the table: dropped
        }
        SatelliteInfo& sat = fix_state.sats[prn - 1];
        switch (field & 3) {
        case 0:
            sat.elevation = integer32(text);
            break;
        case 1:
            sat.azimuth = integer32(text);
            break;
        default:
            sat.snr = integer32(text);
            break;
        }
    });
}

// $GPVTG,221.16,T,,M,30.324,N,56.191,K,A*37
void sentence_vtg(const LineFields& line) {
    field_walk(line, [](int field, const char* text) {
        switch (field) {
        case 0:
            fix_state.course = convert_decimal_single(text);
            break;
        case 6:
            fix_state.speed = convert_decimal_single(text);
            break;
        case 7:
            fix_state.speed_unit = convert_character(text);
            break;
        case 8:
            fix_state.mode_indicator = convert_character(text);
            break;
        default:
            break; // T, magnetic course, M, knots, N
        }
    });
}

// $GPZDA,193913.00,07,09,2018,00,00*63
void sentence_zda(const LineFields& line) {
    field_walk(line, [](int field, const char* text) {
        switch (field) {
        case 0:
            scan_utc_time(text);
            break;
        case 1:
            fix_state.day = integer32(text);
            break;
        case 2:
            fix_state.month = integer32(text);
            break;
        case 3:
            fix_state.year = integer32(text);
            break;
        default:
            break; // local zone hours and minutes
        }
    });
}
