// The C library's reading of a text, against which the hand-written
// conversions are held, by the fuzz target and by the unit tests alike.
#pragma once

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "nmea/conversions.h"

namespace oracle {

// Bit for bit, so that -0.0 and 0.0 differ.
inline bool same_bits(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

inline bool same_bits(float a, float b) {
    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

// Where strtod reads "inf", "nan" or a hexadecimal number, the program reads
// no number.
inline bool library_reads_special(const char* text, const char* end) {
    const char* p = text;
    while (nmea_is_space(*p)) {
        ++p;
    }
    if (*p == '+' || *p == '-') {
        ++p;
    }
    if (end <= p) {
        return false;
    }
    return !(nmea_is_digit(*p) || *p == '.') ||
           (p[0] == '0' && end > p + 1 && (p[1] | 0x20) == 'x');
}

// Empty when every conversion agrees with the library on text; otherwise
// the first disagreement.
inline std::string disagreement(const char* text) {
    if (convert_integer(text) != std::strtol(text, nullptr, 10)) {
        return "integer";
    }

    char* end = nullptr;
    double library = std::strtod(text, &end);
    if (library_reads_special(text, end)) {
        library = 0.0;
    }
    if (!same_bits(convert_decimal(text), library)) {
        return "decimal";
    }
    float single = std::strtof(text, &end);
    if (library_reads_special(text, end)) {
        single = 0.0f;
    }
    if (!same_bits(convert_decimal_single(text), single)) {
        return "decimal (single)";
    }

    constexpr std::int32_t kept = 0x5A5A5A5A;
    {
        unsigned a = kept, b = kept, c = kept, d = kept;
        const int stored = std::sscanf(text, "%02u%02u%02u.%u", &a, &b, &c, &d);
        std::int32_t a2 = kept, b2 = kept, c2 = kept, d2 = kept;
        if (scan_time(text, a2, b2, c2, d2) != (stored < 0 ? 0 : stored) ||
            static_cast<unsigned>(a2) != a || static_cast<unsigned>(b2) != b ||
            static_cast<unsigned>(c2) != c || static_cast<unsigned>(d2) != d) {
            return "scan %02u%02u%02u.%u";
        }
    }
    for (int width : {2, 3}) {
        unsigned a = kept, b = kept, c = kept;
        int chars = -1;
        const int stored =
            std::sscanf(text, width == 2 ? "%02u%02u.%u%n" : "%03u%02u.%u%n", &a, &b, &c, &chars);
        std::int32_t a2 = kept, b2 = kept, c2 = kept, digits = kept;
        if (scan_angle(text, width, a2, b2, c2, digits) != (stored < 0 ? 0 : stored) ||
            static_cast<unsigned>(a2) != a || static_cast<unsigned>(b2) != b ||
            static_cast<unsigned>(c2) != c) {
            return width == 2 ? "scan %02u%02u.%u" : "scan %03u%02u.%u";
        }
        // The digit count is ours alone: the digits at the end of what the
        // library read, back to the first non-digit.
        if (stored == 3) {
            int count = 0;
            while (count < chars && nmea_is_digit(text[chars - 1 - count])) {
                ++count;
            }
            if (digits != count) {
                return "fraction digits";
            }
        } else if (digits != kept) {
            return "fraction digits stored without a fraction";
        }
    }
    {
        unsigned a = kept, b = kept, c = kept;
        const int stored = std::sscanf(text, "%02u%02u%02u", &a, &b, &c);
        std::int32_t a2 = kept, b2 = kept, c2 = kept;
        if (scan_date(text, a2, b2, c2) != (stored < 0 ? 0 : stored) ||
            static_cast<unsigned>(a2) != a || static_cast<unsigned>(b2) != b ||
            static_cast<unsigned>(c2) != c) {
            return "scan %02u%02u%02u";
        }
    }
    // The usual forms that the position sentences read inline: whatever
    // they take, the full scans take alike.
    {
        UsualTime usual{kept, kept, kept, kept, kept, 0};
        const char* const end = scan_usual_time(text, usual);
        const char* p = text;
        std::int32_t a = kept, b = kept, c = kept, d = kept, digits = kept;
        const int stored = scan_time_at(p, a, b, c, d, &digits);
        if (end != nullptr && (stored != usual.scanned || p != end || a != usual.hour ||
                               b != usual.minute || c != usual.second ||
                               (stored == 4 && (d != usual.fraction || digits != usual.digits)))) {
            return "usual time";
        }
    }
    for (int width : {2, 3}) {
        UsualAngle usual{kept, kept, kept, kept};
        const char* const end =
            width == 2 ? scan_usual_angle<2>(text, usual) : scan_usual_angle<3>(text, usual);
        const char* p = text;
        std::int32_t a = kept, b = kept, c = kept, digits = kept;
        const int stored = width == 2 ? scan_angle_at<2>(p, a, b, c, digits)
                                      : scan_angle_at<3>(p, a, b, c, digits);
        if (end != nullptr &&
            (stored != 3 || p != end || a != usual.degrees || b != usual.minutes ||
             c != usual.fraction || digits != usual.digits)) {
            return width == 2 ? "usual latitude" : "usual longitude";
        }
    }
    if (std::strlen(text) >= 3) {
        const char three[4] = {text[0], text[1], text[2], 0};
        unsigned library_sum = 0;
        if (std::sscanf(three, "*%02X", &library_sum) != 1) {
            library_sum = 0;
        }
        if (read_transmitted_checksum(three) != library_sum) {
            return "checksum field";
        }
    }
    return {};
}

} // namespace oracle
