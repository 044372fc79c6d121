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
